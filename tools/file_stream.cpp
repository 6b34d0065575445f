#include "tools/file_stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/format.h"
#include "tools/stream_report.h"

bool ParseCommandLine(int argc, char** argv, const char* command, bool allowFrames, CommandLine* pOut) {
  bool haveFile = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--json") == 0) {
      pOut->json = true;
    } else if (allowFrames && std::strcmp(a, "--frames") == 0) {
      pOut->frames = true;
    } else if (std::strcmp(a, "--") != 0 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "zarvent %s: unknown option '%s'\n", command, a);
      return false;
    } else if (!haveFile) {
      pOut->file = a;
      haveFile = true;
    } else {
      std::fprintf(stderr, "zarvent %s: one FILE only ('%s' is extra)\n", command, a);
      return false;
    }
  }
  if (!haveFile) {
    std::fprintf(stderr, "zarvent %s: no FILE given\nusage: zarvent %s FILE [--json]%s\n", command,
                 command, allowFrames ? " [--frames]" : "");
    return false;
  }
  return true;
}

CFileStream::~CFileStream() {
  m_pStream.reset();
  m_pReaders.reset();
  if (m_pSource != nullptr) m_pSource->Release();
}

bool CFileStream::Open(const std::string& path, std::string* pError) {
  m_pSource = CFileSource::Open(path, pError);
  if (m_pSource == nullptr) return false;
  m_pReaders.reset(new CPinReaderSource(m_pSource));
  m_pStream.reset(new CMpegAudioStream(m_pReaders.get()));
  return true;
}

bool CFileStream::Accept() {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  return m_pStream->CheckInputType(&mt) == S_OK;
}

std::string FormatDuration(REFERENCE_TIME rt) {
  const bool negative = rt < 0;
  const uint64_t ms = (negative ? 0 - uint64_t(rt) : uint64_t(rt)) / 10000;
  return Format("%s%" PRIu64 ":%02u:%02u.%03u", negative ? "-" : "", ms / 3600000,
                unsigned(ms / 60000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
}

int ReportRefusal(const std::string& file, bool json, const ProbeReport& report) {
  std::string reason = RefusalReason(report);
  if (reason.empty()) reason = "not refused";
  PrintRefusal(file, json, reason);
  return kExitRefused;
}

bool OpenOrReport(const CommandLine& cmd, CFileStream* pFile) {
  std::string error;
  if (pFile->Open(cmd.file, &error)) return true;
  std::fprintf(stderr, "zarvent: cannot open '%s': %s\n", cmd.file.c_str(), error.c_str());
  return false;
}

#include "tools/file_stream.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/json.h"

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
  m_pSource = CMemorySource::OpenFile(path, pError);
  if (m_pSource == nullptr) return false;
  m_pSource->RecordReads(false);  // a tool has no use for the record
  m_pReaders.reset(new CMemoryReaderSource(m_pSource));
  m_pStream.reset(new CMpegAudioStream(m_pReaders.get()));
  return true;
}

bool CFileStream::Accept() {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  return m_pStream->CheckInputType(&mt) == S_OK;
}

namespace {
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  return buf;
}
}  // namespace

std::string RefusalReason(const ProbeReport& r) {
  const long long at = r.llPosition;
  const unsigned hr = unsigned(r.hr);
  switch (r.verdict) {
    case ProbeVerdict::kNoReader: return Format("the source offers no reader (0x%08X)", hr);
    case ProbeVerdict::kLengthFailed: return Format("the source's length is unavailable (0x%08X)", hr);
    case ProbeVerdict::kStartUnreadable:
      if (r.hr == S_FALSE) return Format("the source ends at byte %lld, before any frame header", at);
      return Format("byte %lld could not be read (0x%08X)", at, hr);
    case ProbeVerdict::kSourceEnded:
      return Format("the source ends before a frame header (search reached byte %lld)", at);
    case ProbeVerdict::kStartCode:
      return Format("MPEG start code 00 00 01 at byte %lld: a system or video stream", at);
    case ProbeVerdict::kAdtsHeader: return Format("AAC ADTS header at byte %lld", at);
    case ProbeVerdict::kNoFrameHeader:
      return Format("no Layer III frame header in %ld positions from byte %lld",
                    long(CMpegAudioStream::kSearchPositions), at);
    case ProbeVerdict::kNotRun:
    case ProbeVerdict::kAccepted: break;
  }
  return "not refused";
}

std::string StreamFactsJson(const StreamInfo& info, bool withDuration) {
  std::string s = Format("{\"sample_rate\": %ld, \"channels\": %ld, \"lsf\": %ld, \"data_start\": %lld, "
                         "\"data_end\": %lld",
                         long(info.nSampleRate), long(info.nChannelCount), long(info.bLowSamplingFreq),
                         (long long)info.llDataStart, (long long)info.llDataEnd);
  if (withDuration) s += Format(", \"duration\": %lld", (long long)info.rtDuration);
  return s + "}";
}

std::string FormatDuration(REFERENCE_TIME rt) {
  const bool negative = rt < 0;
  const uint64_t ms = (negative ? 0 - uint64_t(rt) : uint64_t(rt)) / 10000;
  return Format("%s%" PRIu64 ":%02u:%02u.%03u", negative ? "-" : "", ms / 3600000,
                unsigned(ms / 60000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
}

int ReportRefusal(const CommandLine& cmd, const ProbeReport& report) {
  if (cmd.json)
    std::printf("{\"file\": %s, \"accepted\": false, \"reason\": %s}\n", JsonString(cmd.file).c_str(),
                JsonString(RefusalReason(report)).c_str());
  else
    std::printf("%s: refused: %s\n", cmd.file.c_str(), RefusalReason(report).c_str());
  return kExitRefused;
}

bool OpenOrReport(const CommandLine& cmd, CFileStream* pFile) {
  std::string error;
  if (pFile->Open(cmd.file, &error)) return true;
  std::fprintf(stderr, "zarvent: cannot open '%s': %s\n", cmd.file.c_str(), error.c_str());
  return false;
}

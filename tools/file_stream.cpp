/*
 * Opens one file as a parser source and words what the commands print about it. Open must succeed
 * before anything else is called, since it creates the stream that Accept and Stream dereference.
 * The stream reads back through AcquireReader, so the object is both the owner of the parser and
 * its source. The report functions pick JSON or text, and the caller turns their result into an
 * exit status.
 */
#include "tools/file_stream.h"

#include <cinttypes>
#include <cstdio>

#include "tools/commands.h"
#include "tools/format.h"
#include "tools/json.h"
#include "tools/stream_report.h"

bool CFileStream::Open(const std::string& path, std::string* pError) {
  if (!OpenSourceReader(path, &m_Owner, &m_Reader, pError)) return false;
  m_pStream.reset(new CMpegAudioStream(this));
  return true;
}

HRESULT CFileStream::AcquireReader(IAsyncReader** ppReader) {
  // A null out pointer is the caller's error; a source without a reader answers as an unconnected
  // pin would.
  if (ppReader == nullptr) return E_POINTER;
  m_Reader.CopyTo(ppReader);
  return *ppReader != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

bool CFileStream::Accept() {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  return m_pStream->CheckInputType(&mt) == S_OK;
}

LONGLONG CFileStream::Size() {
  LONGLONG total = 0, available = 0;
  return SUCCEEDED(m_Reader->Length(&total, &available)) ? total : 0;
}

std::string FormatDuration(REFERENCE_TIME rt) {
  const bool negative = rt < 0;
  // Negating in unsigned arithmetic keeps the most negative time from overflowing. Dividing the
  // magnitude truncates toward zero, so -15000 (1.5 ms) prints as -0:00:00.001.
  const uint64_t ms = (negative ? 0 - uint64_t(rt) : uint64_t(rt)) / 10000;
  return Format("%s%" PRIu64 ":%02u:%02u.%03u", negative ? "-" : "", ms / 3600000,
                unsigned(ms / 60000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
}

void PrintDurations(const StreamInfo& info, const IndexFacts& facts, int labelWidth) {
  const auto line = [labelWidth](const char* label, REFERENCE_TIME rt, const char* source) {
    std::printf("  %-*s%s (%lld x 100 ns, %s)\n", labelWidth, label, FormatDuration(rt).c_str(), (long long)rt,
                source);
  };
  line("duration:", info.rtDuration, DurationSourceText(DurationSource::kIndexed, HeaderFrameKind::kNone));
  line("at connect:", facts.atConnect.rtDuration, facts.atConnectSource);
}

int ReportRefusal(const std::string& file, bool json, const ProbeReport& report, IAsyncReader* pReader) {
  std::string reason = RefusalReason(report, pReader);
  if (reason.empty()) reason = "not refused";
  PrintRefusal(file, json, reason);
  return kExitRefused;
}

void ReportFileError(const std::string& file, bool json, const std::string& error) {
  if (json) {
    // The writer lives only in this block, so its destructor has flushed the JSON before the
    // stderr line is written.
    CJsonWriter out(stdout);
    out.BeginObject();
    out.String("file", file);
    out.String("error", error);
    out.EndObject();
  }
  std::fprintf(stderr, "zarvent: %s: %s\n", file.c_str(), error.c_str());
}

bool OpenOrReport(const std::string& file, bool json, CFileStream* pFile) {
  std::string error;
  if (pFile->Open(file, &error)) return true;
  ReportFileError(file, json, "cannot open: " + error);
  return false;
}

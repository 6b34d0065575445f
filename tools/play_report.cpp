/*
 * Turns what a run recorded into output: JSON through CPlayJson, summary lines on stdout and read
 * errors on stderr. The JSON head waits for the first Sample or, in a run without samples, for
 * End, so until then a failed run can still be reported without a half-written object. Once begun,
 * the report is valid JSON only after End. PrintPlayJson feeds recorded samples through the same
 * calls, so both routes give the same layout.
 */
#include "tools/play_report.h"

#include <cinttypes>
#include <cstdio>

#include "parser/wrapping.h"
#include "tools/format.h"
#include "tools/hresult_name.h"
#include "tools/json.h"
#include "tools/stream_report.h"

namespace {

std::string Hex(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (BYTE b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Little-endian, built from the highest byte down: 44 AC 00 00 gives 0xAC44, or 44100. The caller
// must ensure that at + bytes stays within f; more than four bytes would not fit the result.
unsigned Le(const std::vector<BYTE>& f, size_t at, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
  return v;
}

}  // namespace

// The facts are copied because Begin writes them later, when the first sample arrives.
CPlayJson::CPlayJson(FILE* pOut, const std::string& file, const StreamInfo& stream, const std::vector<BYTE>& format)
    : m_Json(pOut), m_File(file), m_Stream(stream), m_Format(format) {}

void CPlayJson::Begin() {
  m_bBegun = true;
  BeginAcceptedReport(m_Json, m_File, m_Stream, StreamFactsDetail::kWithDuration);
  m_Json.String("format", Hex(m_Format));
  m_Json.Key("samples");
  m_Json.BeginArray();
}

void CPlayJson::Sample(const PlayedSample& s) {
  if (!m_bBegun) Begin();
  m_Json.BeginObject();
  m_Json.Key("time");
  m_Json.BeginArray();
  m_Json.Integer(s.rtStart);
  m_Json.Integer(s.rtStop);
  m_Json.EndArray();
  m_Json.Key("media_time");
  m_Json.BeginArray();
  m_Json.Integer(s.llMediaStart);
  m_Json.Integer(s.llMediaStop);
  m_Json.EndArray();
  m_Json.Integer("length", s.lLength);
  m_Json.Bool("discontinuity", s.bDiscontinuity);
  m_Json.Bool("sync_point", s.bSyncPoint);
  m_Json.Bool("preroll", s.bPreroll);
  m_Json.EndObject();
}

// Closes what Begin opened, in reverse order: the samples array, then the report's object. Call it
// once, after the last Sample.
void CPlayJson::End(bool ended, HRESULT hrReadError, REFERENCE_TIME rtReadErrorAt, LONGLONG llReadErrorByte) {
  if (!m_bBegun) Begin();
  m_Json.EndArray();
  m_Json.Bool("end_of_stream", ended && hrReadError == S_OK);
  if (hrReadError != S_OK) {
    const char* pName = HresultName(hrReadError);
    m_Json.Key("read_error");
    m_Json.BeginObject();
    // The cast through uint32_t stops sign extension where long has 64 bits: 0x80004005 would
    // otherwise print with eight leading F digits.
    m_Json.String("hresult", Format("0x%08lX", (unsigned long)(uint32_t)hrReadError));
    // An unknown code has no name, and a std::string cannot be built from a null pointer.
    m_Json.String("name", pName != nullptr ? pName : "");
    m_Json.Integer("media_time", rtReadErrorAt);
    m_Json.Integer("byte", llReadErrorByte);
    m_Json.EndObject();
  }
  m_Json.EndObject();
}

void PrintPlayJson(const PlayReport& r) {
  CPlayJson json(stdout, r.file, r.stream, r.format);
  for (const PlayedSample& s : r.samples) json.Sample(s);
  json.End(r.ended, r.hrReadError, r.rtReadErrorAt, r.llReadErrorByte);
}

void PrintReadError(const PlayReport& r) {
  std::string where = Format("%.3f s", double(r.rtReadErrorAt) / 1e7);
  // Byte 0 is a real position, so only a negative value drops this part.
  if (r.llReadErrorByte >= 0) where += Format(" (byte %" PRId64 ")", int64_t(r.llReadErrorByte));
  std::fprintf(stderr, "zarvent play: %s: reading failed at %s: %s\n", r.file.c_str(), where.c_str(),
               HresultText(r.hrReadError).c_str());
}

void PrintFormatLine(const std::vector<BYTE>& f) {
  // The size check also keeps the reads below in range: the last ends at byte 11.
  if (f.size() >= 18)
    std::printf("  format:        tag 0x%04X, %u channel(s), %u Hz, %u bytes/s (%s)\n", Le(f, 0, 2),
                Le(f, 2, 2), Le(f, 4, 4), Le(f, 8, 4), Hex(f).c_str());
}

void PrintSampleCount(const std::vector<PlayedSample>& samples) {
  // Wider than a sample's LONG length, so that the total can pass 2 GB.
  long long bytes = 0;
  for (const PlayedSample& s : samples) bytes += s.lLength;
  std::printf("  samples:       %zu\n  bytes:         %lld\n", samples.size(), bytes);
}

void PrintFirstAndLast(const PlayedSample& a, const PlayedSample& b) {
  std::printf("  first sample:  time %lld..%lld, media time %lld..%lld%s\n", (long long)a.rtStart,
              (long long)a.rtStop, (long long)a.llMediaStart, (long long)a.llMediaStop,
              a.bDiscontinuity ? ", discontinuity" : "");
  std::printf("  last sample:   time %lld..%lld, media time %lld..%lld\n", (long long)b.rtStart,
              (long long)b.rtStop, (long long)b.llMediaStart, (long long)b.llMediaStop);
}

DWORD RunBoundMs(DWORD msTimeout, REFERENCE_TIME rtDuration) {
  if (msTimeout > 0) return msTimeout;
  // From 100 ns units to milliseconds, then a tenth: an hour is 3,600,000 ms, which gives 30,000 +
  // 360,000 = 390,000 ms.
  const LONGLONG ms = 30000 + (rtDuration > 0 ? rtDuration / 10000 / 10 : 0);
  // The cap stays below 0xFFFFFFFF, which Windows waits read as INFINITE.
  return ms < 0xFFFFFFF0LL ? DWORD(ms) : 0xFFFFFFF0u;
}

std::string PlayedStatus(LONGLONG llMediaStop, REFERENCE_TIME rtDuration) {
  return Format("played %.1f of %.1f s", ReferenceTimeToSeconds(llMediaStop), ReferenceTimeToSeconds(rtDuration));
}

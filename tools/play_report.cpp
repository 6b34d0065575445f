#include "tools/play_report.h"

#include <cinttypes>
#include <cstdio>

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

const char* Bool(bool b) { return b ? "true" : "false"; }

unsigned Le(const std::vector<BYTE>& f, size_t at, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
  return v;
}

}  // namespace

void PrintPlayJson(const PlayReport& r) {
  std::string out = "{\"file\": " + JsonString(r.file) + ", \"accepted\": true, \"stream\": " +
                    StreamFactsJson(r.stream, StreamFactsDetail::kWithDuration) + ", \"format\": \"" + Hex(r.format) +
                    "\", \"samples\": [";
  for (size_t i = 0; i < r.samples.size(); ++i) {
    const PlayedSample& s = r.samples[i];
    out += Format("%s{\"time\": [%" PRId64 ", %" PRId64 "], \"media_time\": [%" PRId64 ", %" PRId64
                  "], \"length\": %ld, \"discontinuity\": %s, \"sync_point\": %s, \"preroll\": %s}",
                  i ? ", " : "", int64_t(s.rtStart), int64_t(s.rtStop), int64_t(s.llMediaStart),
                  int64_t(s.llMediaStop), long(s.lLength), Bool(s.bDiscontinuity), Bool(s.bSyncPoint),
                  Bool(s.bPreroll));
  }
  out += std::string("], \"end_of_stream\": ") + Bool(r.ended && r.hrReadError == S_OK);
  if (r.hrReadError != S_OK)
    out += Format(", \"read_error\": {\"hresult\": \"0x%08lX\", \"name\": %s, \"media_time\": %" PRId64
                  ", \"byte\": %" PRId64 "}",
                  (unsigned long)(uint32_t)r.hrReadError, JsonString(HresultName(r.hrReadError) ? HresultName(r.hrReadError) : "").c_str(),
                  int64_t(r.rtReadErrorAt), int64_t(r.llReadErrorByte));
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

void PrintReadError(const PlayReport& r) {
  std::string where = Format("%.3f s", double(r.rtReadErrorAt) / 1e7);
  if (r.llReadErrorByte >= 0) where += Format(" (byte %" PRId64 ")", int64_t(r.llReadErrorByte));
  std::fprintf(stderr, "zarvent play: %s: reading failed at %s: %s\n", r.file.c_str(), where.c_str(),
               HresultText(r.hrReadError).c_str());
}

void PrintFormatLine(const std::vector<BYTE>& f) {
  if (f.size() >= 18)
    std::printf("  format:        tag 0x%04X, %u channel(s), %u Hz, %u bytes/s (%s)\n", Le(f, 0, 2),
                Le(f, 2, 2), Le(f, 4, 4), Le(f, 8, 4), Hex(f).c_str());
}

void PrintSampleCount(const std::vector<PlayedSample>& samples) {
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
  const LONGLONG ms = 30000 + (rtDuration > 0 ? rtDuration / 10000 / 10 : 0);
  return ms < 0xFFFFFFF0LL ? DWORD(ms) : 0xFFFFFFF0u;
}

std::string PlayedStatus(LONGLONG llMediaStop, REFERENCE_TIME rtDuration) {
  return Format("played %.1f of %.1f s", double(llMediaStop) / 1e7, double(rtDuration) / 1e7);
}

#include "tools/windows/play_output.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "tests/windows/graph/harness/paths.h"
#include "tools/json.h"

namespace {

std::string Format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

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

void PrintPlayJson(const PlayResult& r) {
  const StreamFacts& f = r.facts;
  std::string out = "{\"file\": " + JsonString(r.file) + ", \"accepted\": true, \"stream\": " +
                    Format("{\"sample_rate\": %ld, \"channels\": %ld, \"lsf\": %ld, \"data_start\": "
                           "%lld, \"data_end\": %lld, \"duration\": %lld}",
                           long(f.nSampleRate), long(f.nChannelCount), long(f.bLowSamplingFreq),
                           (long long)f.llDataStart, (long long)f.llDataEnd,
                           (long long)f.rtDuration) +
                    ", \"format\": \"" + Hex(r.format) + "\", \"samples\": [";
  for (size_t i = 0; i < r.samples.size(); ++i) {
    const RecordedSample& s = r.samples[i];
    out += Format("%s{\"time\": [%" PRId64 ", %" PRId64 "], \"media_time\": [%" PRId64 ", %" PRId64
                  "], \"length\": %ld, \"discontinuity\": %s, \"sync_point\": %s, \"preroll\": %s}",
                  i ? ", " : "", int64_t(s.rtStart), int64_t(s.rtStop), int64_t(s.llMediaStart),
                  int64_t(s.llMediaStop), long(s.bytes.size()), Bool(s.bDiscontinuity),
                  Bool(s.bSyncPoint), Bool(s.bPreroll));
  }
  out += std::string("], \"end_of_stream\": ") + Bool(r.ended) + "}\n";
  std::fputs(out.c_str(), stdout);
}

void PrintPlaySummary(const PlayResult& r) {
  long long bytes = 0;
  for (const RecordedSample& s : r.samples) bytes += LONGLONG(s.bytes.size());
  std::printf("%s\n", r.file.c_str());
  std::printf("  graph:         File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer\n");
  if (r.format.size() >= 18)
    std::printf("  format:        tag 0x%04X, %u channel(s), %u Hz, %u bytes/s (%s)\n",
                Le(r.format, 0, 2), Le(r.format, 2, 2), Le(r.format, 4, 4), Le(r.format, 8, 4),
                Hex(r.format).c_str());
  std::printf("  duration:      %lld x 100 ns\n", (long long)r.facts.rtDuration);
  if (r.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)r.rtSeek);
  std::printf("  samples:       %zu\n  bytes:         %lld\n", r.samples.size(), bytes);
  if (!r.samples.empty()) {
    const RecordedSample& a = r.samples.front();
    const RecordedSample& b = r.samples.back();
    std::printf("  first sample:  time %lld..%lld, media time %lld..%lld%s\n", (long long)a.rtStart,
                (long long)a.rtStop, (long long)a.llMediaStart, (long long)a.llMediaStop,
                a.bDiscontinuity ? ", discontinuity" : "");
    std::printf("  last sample:   time %lld..%lld, media time %lld..%lld\n", (long long)b.rtStart,
                (long long)b.rtStop, (long long)b.llMediaStart, (long long)b.llMediaStop);
  }
  std::printf("  end of stream: %s\n", r.ended ? "yes (EC_COMPLETE)" : "no (the run did not end in time)");
}

void PrintRefusal(const std::string& file, bool json, const std::string& reason) {
  if (json)
    std::printf("{\"file\": %s, \"accepted\": false, \"reason\": %s}\n", JsonString(file).c_str(),
                JsonString(reason).c_str());
  else
    std::printf("%s: refused: %s\n", file.c_str(), reason.c_str());
}

std::string ProbeRefusalReason(const ProbeReport& r) {
  const long long at = r.llPosition;
  switch (r.verdict) {
    case ProbeVerdict::kNoReader: return Format("the source offers no reader (0x%08lX)", (unsigned long)r.hr);
    case ProbeVerdict::kLengthFailed:
      return Format("the source's length is unavailable (0x%08lX)", (unsigned long)r.hr);
    case ProbeVerdict::kStartUnreadable:
      if (r.hr == S_FALSE) return Format("the source ends at byte %lld, before any frame header", at);
      return Format("byte %lld could not be read (0x%08lX)", at, (unsigned long)r.hr);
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
  return "the filter refused the connection";
}

bool WriteDeliveredBytes(const std::string& path, const std::vector<RecordedSample>& samples) {
  std::vector<BYTE> bytes;
  for (const RecordedSample& s : samples) bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
  if (WriteFileBytes(WindowsPath(path), bytes)) return true;
  std::fprintf(stderr, "zarvent play: cannot write '%s'\n", path.c_str());
  return false;
}

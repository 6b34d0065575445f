// zarvent play FILE [--json] [--seek T] [--capacity N] [--out FILE]: runs a
// file through the filter as a graph does (file source -> filter -> a
// recording sink), optionally after a seek made while stopped, and reports
// the output format and every sample delivered.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter/mpeg_audio_parser.h"
#include "tests/support/graph_chain.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

struct PlayOptions {
  CommandLine cmd;
  bool seek = false;
  REFERENCE_TIME rtSeek = 0;
  LONG capacity = 0;  // 0: what the filter asks for
  std::string out;
};

const char kUsage[] = "usage: zarvent play FILE [--json] [--seek T] [--capacity N] [--out FILE]\n";

bool Fail(const char* fmt, const char* arg) {
  std::fprintf(stderr, "zarvent play: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n%s", kUsage);
  return false;
}

// 100-ns units as an integer, or seconds with the suffix s ("12.5s").
bool ParseTime(const char* text, REFERENCE_TIME* pOut) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  char* end = nullptr;
  errno = 0;
  if (text[n - 1] == 's') {
    const std::string number(text, n - 1);
    const double seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != 0 || errno == ERANGE) return false;
    const double units = seconds * 10000000.0;
    // Past the 64-bit range a conversion would be undefined: refuse it.
    if (!std::isfinite(units) || units >= 9223372036854775808.0 || units < -9223372036854775808.0)
      return false;
    *pOut = REFERENCE_TIME(units);
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (*end != 0 || errno == ERANGE) return false;
  *pOut = v;
  return true;
}

bool ParseCapacity(const char* text, LONG* pOut) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*text == 0 || *end != 0 || errno == ERANGE || v < 1 || v > 0x7FFFFFFF) return false;
  *pOut = LONG(v);
  return true;
}

bool ParsePlay(int argc, char** argv, PlayOptions* p) {
  bool haveFile = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool takesValue =
        std::strcmp(a, "--seek") == 0 || std::strcmp(a, "--capacity") == 0 || std::strcmp(a, "--out") == 0;
    if (takesValue && i + 1 >= argc) return Fail("%s needs a value", a);
    if (std::strcmp(a, "--json") == 0) {
      p->cmd.json = true;
    } else if (std::strcmp(a, "--seek") == 0) {
      if (!ParseTime(argv[++i], &p->rtSeek))
        return Fail("--seek takes 100-ns units or seconds such as 12.5s, not '%s'", argv[i]);
      p->seek = true;
    } else if (std::strcmp(a, "--capacity") == 0) {
      if (!ParseCapacity(argv[++i], &p->capacity))
        return Fail("--capacity takes a buffer size in bytes from 1 to 2147483647, not '%s'", argv[i]);
    } else if (std::strcmp(a, "--out") == 0) {
      p->out = argv[++i];
    } else if (a[0] == '-' && a[1] == '-') {
      return Fail("unknown option '%s'", a);
    } else if (!haveFile) {
      p->cmd.file = a;
      haveFile = true;
    } else {
      return Fail("one FILE only ('%s' is extra)", a);
    }
  }
  if (!haveFile) return Fail("%s", "no FILE given");
  return true;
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

void PrintJson(const PlayOptions& p, const StreamInfo& info, const CRecordingSink& sink,
               bool ended) {
  std::string out = "{\"file\": " + JsonString(p.cmd.file) + ", \"accepted\": true, \"stream\": " +
                    StreamFactsJson(info, true) + ", \"format\": \"" + Hex(sink.ConnectionFormat()) +
                    "\", \"samples\": [";
  const auto samples = sink.Samples();
  char buf[256];
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto& s = samples[i];
    std::snprintf(buf, sizeof(buf),
                  "%s{\"time\": [%" PRId64 ", %" PRId64 "], \"media_time\": [%" PRId64 ", %" PRId64
                  "], \"length\": %ld, \"discontinuity\": %s, \"sync_point\": %s, \"preroll\": %s}",
                  i ? ", " : "", int64_t(s.rtStart), int64_t(s.rtStop), int64_t(s.llMediaStart),
                  int64_t(s.llMediaStop), long(s.lActualLength), Bool(s.bDiscontinuity),
                  Bool(s.bSyncPoint), Bool(s.bPreroll));
    out += buf;
  }
  out += std::string("], \"end_of_stream\": ") + Bool(ended) + "}\n";
  std::fputs(out.c_str(), stdout);
}

unsigned Le(const std::vector<BYTE>& f, size_t at, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
  return v;
}

void PrintSummary(const PlayOptions& p, const StreamInfo& info, const CRecordingSink& sink,
                  bool ended) {
  const auto samples = sink.Samples();
  const std::vector<BYTE> f = sink.ConnectionFormat();
  long long bytes = 0;
  for (const auto& s : samples) bytes += s.lActualLength;
  std::printf("%s\n", p.cmd.file.c_str());
  if (f.size() >= 18)
    std::printf("  format:        tag 0x%04X, %u channel(s), %u Hz, %u bytes/s (%s)\n", Le(f, 0, 2),
                Le(f, 2, 2), Le(f, 4, 4), Le(f, 8, 4), Hex(f).c_str());
  std::printf("  stream:        %s (%lld x 100 ns)\n", FormatDuration(info.rtDuration).c_str(),
              (long long)info.rtDuration);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  std::printf("  samples:       %zu\n  bytes:         %lld\n", samples.size(), bytes);
  if (!samples.empty()) {
    const auto& a = samples.front();
    const auto& b = samples.back();
    const REFERENCE_TIME played = REFERENCE_TIME(uint64_t(b.llMediaStop) - uint64_t(a.llMediaStart));
    std::printf("  duration:      %s (%lld x 100 ns)\n", FormatDuration(played).c_str(), (long long)played);
    std::printf("  first sample:  time %lld..%lld, media time %lld..%lld%s\n", (long long)a.rtStart,
                (long long)a.rtStop, (long long)a.llMediaStart, (long long)a.llMediaStop,
                a.bDiscontinuity ? ", discontinuity" : "");
    std::printf("  last sample:   time %lld..%lld, media time %lld..%lld\n", (long long)b.rtStart,
                (long long)b.rtStop, (long long)b.llMediaStart, (long long)b.llMediaStop);
  }
  std::printf("  end of stream: %s\n", ended ? "yes" : "no (the run did not end in time)");
}

bool WriteOut(const std::string& path, const CRecordingSink& sink) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "zarvent play: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = true;
  for (const auto& s : sink.Samples())
    if (!s.bytes.empty() && std::fwrite(s.bytes.data(), 1, s.bytes.size(), out) != s.bytes.size()) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "zarvent play: writing '%s' failed\n", path.c_str());
  return ok;
}

}  // namespace

int RunPlay(int argc, char** argv) {
  PlayOptions p;
  if (!ParsePlay(argc, argv, &p)) return kExitUsage;
  std::string error;
  CMemorySource* source = CMemorySource::OpenFile(p.cmd.file, &error);
  if (source == nullptr) {
    std::fprintf(stderr, "zarvent: cannot open '%s': %s\n", p.cmd.file.c_str(), error.c_str());
    return kExitUsage;
  }
  source->RecordReads(false);
  if (p.capacity > 0) source->GrantBuffers(p.capacity);
  CRecordingSink* sink = CRecordingSink::Create();

  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  int status = kExitAccepted;
  if (!chain.IsValid()) {
    std::fprintf(stderr, "zarvent play: the filter could not be created\n");
    status = kExitUsage;
  } else if (FAILED(chain.ConnectSource(source))) {
    const ProbeReport& report = static_cast<CMpegAudioParser*>(chain.Object())->Stream().LastProbe();
    status = ReportRefusal(p.cmd, report);
  } else {
    const HRESULT hrSink = chain.ConnectSink(sink);
    const StreamInfo info = static_cast<CMpegAudioParser*>(chain.Object())->Stream().GetStreamInfo();
    HRESULT hrSeek = S_OK;
    if (SUCCEEDED(hrSink) && p.seek) hrSeek = chain.SeekTo(p.rtSeek);
    if (FAILED(hrSink)) {
      std::fprintf(stderr, "zarvent play: the output did not connect (0x%08X)\n", unsigned(hrSink));
      status = kExitRefused;
    } else if (FAILED(hrSeek)) {
      std::fprintf(stderr, "zarvent play: the seek failed (0x%08X)\n", unsigned(hrSeek));
      status = kExitRefused;
    } else {
      const bool ended = chain.RunToEnd(kRunBoundMs);
      chain.Stop();
      if (p.cmd.json)
        PrintJson(p, info, *sink, ended);
      else
        PrintSummary(p, info, *sink, ended);
      if (!ended) {
        std::fprintf(stderr, "zarvent play: no end of stream within %u s\n", unsigned(kRunBoundMs / 1000));
        status = kExitRefused;
      }
      if (!p.out.empty() && !WriteOut(p.out, *sink)) status = kExitUsage;
    }
  }
  chain.Teardown();
  sink->Release();
  source->Release();
  return status;
}

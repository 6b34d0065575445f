// First sound benchmark: how long a long file keeps a player waiting.
// For 128 kbit/s files of 1, 10 and 30 hours (an Info header frame, then
// the frames, written to a temporary folder), through the native graph
// (source -> filter -> a sink that holds the first sample it receives),
// from the start of the source's connection:
//   - to the first sample delivered downstream;
//   - to the complete index: GetAvailable's latest reaching GetDuration
//     (polled every 0.1 ms once the first sample came);
//   - in a second connection, a seek to the middle of the file made right
//     after the first sample, while the index may not reach it yet: from
//     SetPositions to its first sample, and to GetAvailable's latest
//     passing the position (polled), so that the sample is seen to come
//     once the index passes it;
//   - and, from SetPositions, to the first sample of a seek ten seconds
//     before the end once the index is complete;
// in the page cache (the file-backed memory source) and through the medium
// source for a USB 2 stick, a 100 Mbit/s share and a Wi-Fi share (a
// request costs latency + bytes / rate, 128 KiB read ahead, one request at
// a time). Then the figures beside those of the filter that built the
// whole index in its connection (docs/BENCHMARKS.md, "before the
// background index") and the goals; and, in the page cache, playing the
// whole file to the end of the stream, connection included, with a sink
// that holds nothing. Beside them the time mpg123 takes to decode its
// first frame of the same file, as a whole process in the page cache
// (where mpg123 is on PATH).
//
// The media spend their costs on the steady clock with --real (the reads
// sleep): right for any number of threads reading, as a filter that builds
// its index on a thread of its own does while the connection and the
// worker read too, and as long as the media take (about 15 minutes for
// the three files). Without it they spend them on a virtual clock, added
// to the time that passed: exact only while one thread reads at a time (a
// connection that builds the whole index before it returns), since a
// second thread's reads move the clock on while the first waits for none.
// --client-cache gives the media a client's file cache: every byte fetched
// stays and costs nothing when read again (by default only the last
// request's bytes do), which is what the reads before the first sample
// meet on a real share or stick. --page-cache measures the page cache alone (a quick run, best made on a
// quiet machine). --trace prints each medium's reads up to the first sample: the thread,
// the bytes, when each came and ended, and what its request fetched.
// Prints figures; never fails on time.
//
//   first_sound_bench [--real] [--client-cache] [--page-cache] [--trace] [HOURS...]   (default: 1 10 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baseclasses/com_ptr.h"
#include "filter/mpeg_audio_parser.h"
#include "tests/support/graph_chain.h"
#include "tests/support/medium_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/recording_sink.h"
#include "tests/support/shell.h"

namespace {

using Wall = std::chrono::steady_clock;

const DWORD kBoundMs = 1800000;  // the slowest medium's 30 hours take 7.5 minutes
const uint32_t kFrame = mp3::kMpeg1_44k_128k;  // 417 bytes, 26.1 ms
const double kFrameSeconds = 1152.0 / 44100.0;
const LONGLONG kSecond = 10000000;

struct MeasuredFile {
  std::string path;
  long frames;
  LONGLONG bytes;
};

// An Info header frame with the counts LAME writes, then the frames.
MeasuredFile WriteFile(const CTempDir& dir, double hours) {
  MeasuredFile f;
  f.frames = long(hours * 3600.0 / kFrameSeconds);
  const std::vector<BYTE> one = mp3::StreamBytes().Frames(kFrame, 1).bytes();
  f.bytes = LONGLONG(one.size()) * (f.frames + 1);
  mp3::XingFields fields;
  fields.frames = uint32_t(f.frames);
  fields.bytes = uint32_t(f.bytes);
  const std::vector<BYTE> header = mp3::StreamBytes().XingFrame(kFrame, fields).bytes();
  std::vector<BYTE> chunk;
  for (int i = 0; i < 1000; ++i) chunk.insert(chunk.end(), one.begin(), one.end());
  char name[32];
  std::snprintf(name, sizeof name, "%g-hours-128k.mp3", hours);
  f.path = dir.File(name);
  std::ofstream out(f.path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  for (long n = 0; n < f.frames; n += 1000) {
    const long count = std::min(1000L, f.frames - n);
    out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(one.size() * size_t(count)));
  }
  return f;
}

// The seek to the middle made right after the first sample.
struct PastIndexSeek {
  bool bPast = false;        // the index did not reach the position at SetPositions
  double firstSample = 0;    // SetPositions to the first sample, ms
  double indexPassed = 0;    // SetPositions to GetAvailable's latest passing the position, ms
};

struct Figures {
  bool ok = false;
  double firstSample = 0, indexComplete = 0, seekEnd = 0;  // milliseconds
  PastIndexSeek middle;
  int requests = 0;
};

// The time since the connection's start: what passed, and what the medium
// spent on a virtual clock.
struct Stopwatch {
  Stopwatch(const CVirtualMediumClock* pClock) : pVirtual(pClock) {}
  double Ms() const {
    double ms = std::chrono::duration<double, std::milli>(Wall::now() - start).count();
    if (pVirtual) ms += std::chrono::duration<double, std::milli>(pVirtual->Now() - virtualStart).count();
    return ms;
  }
  void Start() {
    start = Wall::now();
    if (pVirtual) virtualStart = pVirtual->Now();
  }
  const CVirtualMediumClock* pVirtual;
  Wall::time_point start;
  CMediumClock::Time virtualStart{0};
};

LONGLONG AvailableLatest(IMediaSeeking* pSeeking) {
  LONGLONG earliest = 0, latest = -1;
  pSeeking->GetAvailable(&earliest, &latest);
  return latest;
}

// Seeks to target with the first sample held, and polls until its first
// sample came and the index passed target.
bool SeekPastTheIndex(CGraphChain& chain, CRecordingSink* pSink, const Stopwatch& watch, LONGLONG target,
                      PastIndexSeek* pSeek) {
  IMediaSeeking* pSeeking = chain.Seeking();
  const size_t before = pSink->SampleCount();
  const double start = watch.Ms();
  pSeek->bPast = AvailableLatest(pSeeking) < target;
  // The seek's flush frees the held Receive; the new position's first
  // sample is held again.
  if (FAILED(chain.SeekTo(target))) return false;
  // Polled (not waited for) from the same loop, so that the two times are
  // told apart to the poll's 0.2 ms.
  bool bSample = false, bPassed = false;
  while (!bSample || !bPassed) {
    if (!bPassed && AvailableLatest(pSeeking) >= target) {
      bPassed = true;
      pSeek->indexPassed = watch.Ms() - start;
    }
    if (!bSample && pSink->SampleCount() > before) {
      bSample = true;
      pSeek->firstSample = watch.Ms() - start;
    }
    if (watch.Ms() - start > kBoundMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The reads up to the first sample, each thread named by its job: the
// bench's own thread connects; of the others the first to read is the
// index's builder when there are two (the worker reads once the graph
// runs), the worker when there is one.
void PrintTrace(const std::vector<CMediumSource::TimedRead>& reads, std::thread::id connection) {
  std::vector<std::thread::id> others;
  for (const auto& r : reads)
    if (r.thread != connection && std::find(others.begin(), others.end(), r.thread) == others.end())
      others.push_back(r.thread);
  std::map<std::thread::id, const char*> names;
  names[connection] = "connection";
  if (others.size() == 1) names[others[0]] = "worker";
  if (others.size() >= 2) {
    names[others[0]] = "indexer";
    names[others[1]] = "worker";
  }
  auto ms = [](CMediumClock::Time t) { return std::chrono::duration<double, std::milli>(t).count(); };
  std::printf("    %-10s %12s %8s %9s %9s %9s %9s\n", "thread", "position", "bytes", "came", "ended", "took",
              "fetched");
  for (const auto& r : reads) {
    const char* name = names.count(r.thread) ? names[r.thread] : "other";
    std::printf("    %-10s %12lld %8ld %9.2f %9.2f %9.2f %9lld\n", name, (long long)r.llPosition, (long)r.lLength,
                ms(r.arrived), ms(r.ended), ms(r.ended - r.arrived), (long long)r.llFetched);
  }
}

Figures Measure(CMemorySource* pSource, CMediumSource* pMedium, const CVirtualMediumClock* pClock, bool bTrace) {
  Figures f;
  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  CComPtr<CRecordingSink> sink;
  sink.Attach(CRecordingSink::Create());
  sink->RecordBytes(false);
  // Held in the first Receive: the worker reads no further meanwhile.
  sink->BlockReceive(true);
  pSource->RecordReads(false);
  if (pMedium && bTrace) pMedium->RecordTimedReads(true);
  const CMediumClock::Time traceStart = pMedium ? pMedium->Clock().Now() : CMediumClock::Time(0);
  Stopwatch watch(pClock);
  watch.Start();
  if (chain.Connect(pSource, sink.Get()) != S_OK || FAILED(chain.Run())) {
    std::fprintf(stderr, "the graph did not connect and run\n");
    return f;
  }
  if (!sink->WaitUntilBlocked(kBoundMs)) return f;
  f.firstSample = watch.Ms();
  if (pMedium && bTrace) {
    pMedium->RecordTimedReads(false);
    std::vector<CMediumSource::TimedRead> reads = pMedium->TimedReads();
    for (auto& r : reads) {
      r.arrived -= traceStart;
      r.ended -= traceStart;
    }
    PrintTrace(reads, std::this_thread::get_id());
  }
  IMediaSeeking* pSeeking = chain.Seeking();
  LONGLONG duration = 0;
  // Polled often: in the page cache the whole index takes a few ms. Each
  // poll holds the index's lock for a lookup only.
  for (;;) {
    pSeeking->GetDuration(&duration);
    if (AvailableLatest(pSeeking) >= duration || watch.Ms() > kBoundMs) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  f.indexComplete = watch.Ms();
  const size_t before = sink->SampleCount();
  const double seekStart = watch.Ms();
  if (FAILED(chain.SeekTo(duration - 10 * kSecond)) || !sink->WaitForSamples(before + 1, kBoundMs)) return f;
  f.seekEnd = watch.Ms() - seekStart;
  sink->BlockReceive(false);
  chain.Teardown();
  f.ok = true;
  return f;
}

// The seek to the middle, in a connection of its own: a worker waiting for
// the index to reach its position wakes at each of the builder's reads,
// which would weigh on the other figures.
bool MeasureMiddleSeek(CMemorySource* pSource, const CVirtualMediumClock* pClock, PastIndexSeek* pSeek) {
  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  CComPtr<CRecordingSink> sink;
  sink.Attach(CRecordingSink::Create());
  sink->RecordBytes(false);
  sink->BlockReceive(true);
  Stopwatch watch(pClock);
  watch.Start();
  if (chain.Connect(pSource, sink.Get()) != S_OK || FAILED(chain.Run()) || !sink->WaitUntilBlocked(kBoundMs))
    return false;
  LONGLONG duration = 0;
  chain.Seeking()->GetDuration(&duration);
  const bool ok = SeekPastTheIndex(chain, sink.Get(), watch, duration / 2, pSeek);
  sink->BlockReceive(false);
  chain.Teardown();
  return ok;
}

// The whole file played in the page cache with a sink that holds nothing:
// from the connection's start and from Run to the end of the stream,
// milliseconds; the best of three connections.
struct Play {
  bool ok = false;
  double fromConnect = 0, fromRun = 0;
  size_t samples = 0;
};

Play MeasurePlay(CMemorySource* pSource) {
  Play best;
  for (int i = 0; i < 3; ++i) {
    CGraphChain chain(&CMpegAudioParser::CreateInstance);
    CComPtr<CRecordingSink> sink;
    sink.Attach(CRecordingSink::Create());
    sink->RecordBytes(false);
    const Wall::time_point start = Wall::now();
    if (chain.Connect(pSource, sink.Get()) != S_OK) return best;
    const Wall::time_point run = Wall::now();
    if (FAILED(chain.Run())) return best;
    // Polled, not waited for: a waiter woken by every sample would compete
    // with the worker for the sink and slow the run it measures.
    while (sink->EndOfStreamCount() < 1) {
      if (Wall::now() - start > std::chrono::milliseconds(kBoundMs)) return best;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Wall::time_point end = Wall::now();
    Play p;
    p.ok = true;
    p.fromConnect = std::chrono::duration<double, std::milli>(end - start).count();
    p.fromRun = std::chrono::duration<double, std::milli>(end - run).count();
    p.samples = sink->SampleCount();
    chain.Teardown();
    if (!best.ok || p.fromConnect < best.fromConnect) best = p;
  }
  return best;
}

// The figures of the filter that built the whole index in its connection
// (docs/BENCHMARKS.md, "before the background index"): first sample and
// complete index alike, ms; page cache, USB, LAN, Wi-Fi.
struct Before {
  double hours;
  double ms[4];
};
const Before kBefore[] = {
    {1, {5.1, 1932, 4855, 14911}},
    {10, {46.9, 19202, 48220, 148123}},
    {30, {139, 57579, 144585, 444154}},
};
const double kGoalPageCacheFirstMs = 5;  // first sample, page cache
const double kGoalLanFirstMs = 30;       // first sample, 100 Mbit/s share
const double kGoalIndexRatio = 1.10;     // complete index against the whole connection before

const double* BeforeOf(double hours) {
  for (const Before& b : kBefore)
    if (b.hours == hours) return b.ms;
  return nullptr;
}

void PrintRow(const char* file, const char* medium, const Figures& f) {
  if (!f.ok) {
    std::printf("  %-5s %-34s (did not complete)\n", file, medium);
    return;
  }
  char middle[64];
  if (f.middle.bPast)
    std::snprintf(middle, sizeof middle, "%10.1f / %10.1f", f.middle.firstSample, f.middle.indexPassed);
  else
    std::snprintf(middle, sizeof middle, "%10.2f (indexed)   ", f.middle.firstSample);
  std::printf("  %-5s %-34s %12.1f %14.1f   %s %9.2f %9d\n", file, medium, f.firstSample, f.indexComplete, middle,
              f.seekEnd, f.requests);
}

struct Row {
  std::string file;
  int medium;  // 0 page cache, 1 USB, 2 LAN, 3 Wi-Fi
  double hours;
  Figures figures;
};

void PrintAgainstBefore(const std::vector<Row>& rows) {
  const char* kMediumNames[] = {"page cache", "USB 2 stick", "100 Mbit/s share", "Wi-Fi share"};
  std::printf("\nagainst the filter that indexed the whole file in its connection (docs/BENCHMARKS.md):\n");
  std::printf("  %-5s %-17s %10s %12s %-20s %14s %-18s\n", "file", "medium", "before", "first sample", "  goal",
              "index complete", "  / before (goal)");
  for (const Row& r : rows) {
    const double* before = BeforeOf(r.hours);
    if (!before || !r.figures.ok) continue;
    const double b = before[r.medium];
    char goal[32] = "";
    if (r.medium == 0)
      std::snprintf(goal, sizeof goal, "  <= %g ms: %s", kGoalPageCacheFirstMs,
                    r.figures.firstSample <= kGoalPageCacheFirstMs ? "met" : "NOT met");
    if (r.medium == 2)
      std::snprintf(goal, sizeof goal, "  <= %g ms: %s", kGoalLanFirstMs,
                    r.figures.firstSample <= kGoalLanFirstMs ? "met" : "NOT met");
    const double ratio = r.figures.indexComplete / b;
    std::printf("  %-5s %-17s %10.1f %12.1f %-20s %14.1f   %.3f (%s)\n", r.file.c_str(), kMediumNames[r.medium], b,
                r.figures.firstSample, goal, r.figures.indexComplete, ratio,
                ratio <= kGoalIndexRatio ? "met" : "NOT met");
  }
}

// mpg123 decoding one frame to nothing, as a whole process: milliseconds,
// best of five; negative when it cannot run.
double Mpg123FirstFrame(const std::string& path) {
  double best = -1;
  for (int i = 0; i < 5; ++i) {
    const Wall::time_point start = Wall::now();
    const CommandResult r = RunCommand("mpg123 -q -n 1 -s " + ShellQuote(path) + " >/dev/null 2>&1");
    const double ms = std::chrono::duration<double, std::milli>(Wall::now() - start).count();
    if (r.exitCode != 0) return -1;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool real = false, trace = false, pageCacheOnly = false, clientCache = false;
  std::vector<double> hours;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--real") == 0)
      real = true;
    else if (std::strcmp(argv[i], "--trace") == 0)
      trace = true;
    else if (std::strcmp(argv[i], "--page-cache") == 0)
      pageCacheOnly = true;
    else if (std::strcmp(argv[i], "--client-cache") == 0)
      clientCache = true;
    else if (std::atof(argv[i]) > 0)
      hours.push_back(std::atof(argv[i]));
    else {
      std::fprintf(stderr, "usage: first_sound_bench [--real] [--client-cache] [--page-cache] [--trace] [HOURS...]\n");
      return 2;
    }
  }
  if (hours.empty()) hours = {1, 10, 30};
  const bool mpg123 = HaveProgram("mpg123");
  CMediumSource::Medium media[] = {CMediumSource::kUsbStick, CMediumSource::kLanShare, CMediumSource::kWifiShare};
  for (CMediumSource::Medium& m : media) m.bKeepsFetched = clientCache;
  CTempDir dir("zarvent-first-sound");
  std::printf("first sound, 128 kbit/s files; milliseconds from the connection's start (media's costs %s%s)\n",
              real ? "slept on the steady clock"
                   : "spent on a virtual clock, added to the time that passed: exact only while one thread reads",
              clientCache ? "; the media keep what they fetched" : "");
  std::printf("  %-5s %-34s %12s %14s   %-23s %9s %9s\n", "file", "medium", "first sample", "index complete",
              "middle: sample / index", "seek end", "requests");
  std::vector<Row> rows;
  std::vector<std::pair<std::string, Play>> plays;
  for (double h : hours) {
    char file[16];
    std::snprintf(file, sizeof file, "%g h", h);
    const MeasuredFile f = WriteFile(dir, h);
    {
      CComPtr<CMemorySource> source;
      std::string error;
      source.Attach(CMemorySource::OpenFile(f.path, &error));
      if (!source) {
        std::fprintf(stderr, "cannot open %s: %s\n", f.path.c_str(), error.c_str());
        return 1;
      }
      // Once first, so that the file is in the page cache as a player finds it.
      Measure(source.Get(), nullptr, nullptr, false);
      Figures figures = Measure(source.Get(), nullptr, nullptr, false);
      if (!MeasureMiddleSeek(source.Get(), nullptr, &figures.middle)) figures.ok = false;
      PrintRow(file, "page cache (file source)", figures);
      rows.push_back(Row{file, 0, h, figures});
      plays.emplace_back(file, MeasurePlay(source.Get()));
    }
    for (int i = 0; i < 3 && !pageCacheOnly; ++i) {
      const CMediumSource::Medium* m = &media[i];
      std::shared_ptr<CVirtualMediumClock> clock;
      if (!real) clock = std::make_shared<CVirtualMediumClock>();
      CComPtr<CMediumSource> source;
      std::string error;
      source.Attach(CMediumSource::OpenFile(f.path, *m, &error, clock));
      if (!source) return 1;
      if (trace) std::printf("  %s, %s: the reads up to the first sample (ms on the medium's clock)\n", file, m->name);
      Figures figures = Measure(source.Get(), source.Get(), clock.get(), trace);
      figures.requests = source->GetMediumCounts().requests;
      // A medium of its own: nothing fetched yet, nothing kept.
      CComPtr<CMediumSource> fresh;
      fresh.Attach(CMediumSource::OpenFile(f.path, *m, &error, clock));
      if (!fresh || !MeasureMiddleSeek(fresh.Get(), clock.get(), &figures.middle)) figures.ok = false;
      PrintRow(file, m->name, figures);
      rows.push_back(Row{file, i + 1, h, figures});
    }
    if (mpg123) {
      const double ms = Mpg123FirstFrame(f.path);
      if (ms >= 0)
        std::printf("  %-5s %-34s %12.1f (mpg123 -n 1, whole process, page cache, best of 5)\n", file, "mpg123", ms);
    }
    std::remove(f.path.c_str());
  }
  if (!mpg123) std::printf("  (mpg123 is not on PATH: its figures are left out)\n");
  std::printf("  (middle: a seek to the middle right after the first sample, in a connection of its own, from\n"
              "   SetPositions to its first sample / to GetAvailable passing it; \"indexed\": the index held it)\n");
  PrintAgainstBefore(rows);
  std::printf("\nplay of the whole file, page cache, a sink that holds nothing (best of 3):\n");
  std::printf("  %-5s %22s %16s %9s\n", "file", "connection to the end", "Run to the end", "samples");
  for (const auto& p : plays) {
    if (!p.second.ok) {
      std::printf("  %-5s (did not complete)\n", p.first.c_str());
      continue;
    }
    std::printf("  %-5s %19.1f ms %13.1f ms %9zu\n", p.first.c_str(), p.second.fromConnect, p.second.fromRun,
                p.second.samples);
  }
  return 0;
}

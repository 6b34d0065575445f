// First sound benchmark: how long a long file keeps a player waiting.
// For 128 kbit/s files of 1, 10 and 30 hours (an Info header frame, then
// the frames, written to a temporary folder), through the native graph
// (source -> filter -> a sink that holds the first sample it receives),
// from the start of the source's connection:
//   - to the first sample delivered downstream;
//   - to the complete index: GetAvailable's latest reaching GetDuration
//     (polled every millisecond once the first sample came);
//   - and, from SetPositions, to the first sample of a seek ten seconds
//     before the end;
// in the page cache (the file-backed memory source) and through the medium
// source for a USB 2 stick, a 100 Mbit/s share and a Wi-Fi share (a
// request costs latency + bytes / rate, 128 KiB read ahead). Beside them
// the time mpg123 takes to decode its first frame of the same file, as a
// whole process in the page cache (where mpg123 is on PATH).
//
// The media spend their costs on a virtual clock by default, added to the
// time that passed: exact while one thread reads at a time, as the
// connection of a filter that builds its index before it returns. With
// --real the reads sleep on the steady clock instead, right for any number
// of threads reading (a filter indexing in the background) and as long as
// the media take: about 15 minutes for all three files.
// Prints figures; never fails on time.
//
//   first_sound_bench [--real] [HOURS...]     (default: 1 10 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

struct Figures {
  bool ok = false;
  double firstSample = 0, indexComplete = 0, seek = 0;  // milliseconds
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

Figures Measure(CMemorySource* pSource, const CVirtualMediumClock* pClock) {
  Figures f;
  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  CComPtr<CRecordingSink> sink;
  sink.Attach(CRecordingSink::Create());
  sink->RecordBytes(false);
  // Held in the first Receive: the worker reads no further meanwhile.
  sink->BlockReceive(true);
  pSource->RecordReads(false);
  Stopwatch watch(pClock);
  watch.Start();
  if (chain.Connect(pSource, sink.Get()) != S_OK || FAILED(chain.Run())) {
    std::fprintf(stderr, "the graph did not connect and run\n");
    return f;
  }
  if (!sink->WaitUntilBlocked(kBoundMs)) return f;
  f.firstSample = watch.Ms();
  IMediaSeeking* pSeeking = chain.Seeking();
  LONGLONG duration = 0, earliest = 0, latest = -1;
  for (;;) {
    pSeeking->GetDuration(&duration);
    pSeeking->GetAvailable(&earliest, &latest);
    if (latest >= duration || watch.Ms() > kBoundMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  f.indexComplete = watch.Ms();
  const size_t before = sink->SampleCount();
  const double seekStart = watch.Ms();
  // The seek's flush frees the held Receive; the new position's first
  // sample is held again.
  if (FAILED(chain.SeekTo(duration - 10 * 10000000LL)) || !sink->WaitForSamples(before + 1, kBoundMs)) return f;
  f.seek = watch.Ms() - seekStart;
  sink->BlockReceive(false);
  chain.Teardown();
  f.ok = true;
  return f;
}

void PrintRow(const char* file, const char* medium, const Figures& f) {
  if (!f.ok) {
    std::printf("  %-8s %-36s (did not complete)\n", file, medium);
    return;
  }
  std::printf("  %-8s %-36s %12.1f %14.1f %10.2f %9d\n", file, medium, f.firstSample, f.indexComplete, f.seek,
              f.requests);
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
  bool real = false;
  std::vector<double> hours;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--real") == 0)
      real = true;
    else if (std::atof(argv[i]) > 0)
      hours.push_back(std::atof(argv[i]));
    else {
      std::fprintf(stderr, "usage: first_sound_bench [--real] [HOURS...]\n");
      return 2;
    }
  }
  if (hours.empty()) hours = {1, 10, 30};
  const bool mpg123 = HaveProgram("mpg123");
  const CMediumSource::Medium* kMedia[] = {&CMediumSource::kUsbStick, &CMediumSource::kLanShare,
                                           &CMediumSource::kWifiShare};
  CTempDir dir("zarvent-first-sound");
  std::printf("first sound, 128 kbit/s files; milliseconds from the connection's start (media's costs %s)\n",
              real ? "slept on the steady clock" : "spent on a virtual clock, added to the time that passed");
  std::printf("  %-8s %-36s %12s %14s %10s %9s\n", "file", "medium", "first sample", "index complete",
              "seek end", "requests");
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
      Measure(source.Get(), nullptr);
      PrintRow(file, "page cache (file source)", Measure(source.Get(), nullptr));
    }
    for (const CMediumSource::Medium* m : kMedia) {
      std::shared_ptr<CVirtualMediumClock> clock;
      if (!real) clock = std::make_shared<CVirtualMediumClock>();
      CComPtr<CMediumSource> source;
      std::string error;
      source.Attach(CMediumSource::OpenFile(f.path, *m, &error, clock));
      if (!source) return 1;
      Figures figures = Measure(source.Get(), clock.get());
      figures.requests = source->GetMediumCounts().requests;
      PrintRow(file, m->name, figures);
    }
    if (mpg123) {
      const double ms = Mpg123FirstFrame(f.path);
      if (ms >= 0)
        std::printf("  %-8s %-36s %12.1f (mpg123 -n 1, whole process, page cache, best of 5)\n", file, "mpg123",
                    ms);
    }
    std::remove(f.path.c_str());
  }
  if (!mpg123) std::printf("  (mpg123 is not on PATH: its figures are left out)\n");
  return 0;
}

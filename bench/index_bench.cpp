// Connection benchmark: how long the probe and the index scan take through
// the file-backed reader, for a one-hour 128 kbit/s file and a ten-hour file
// of the smallest MPEG-1 frames, read in blocks and one read at a time,
// against the floor of one sequential pass of 64 KiB reads over the same
// bytes through the same reader; the memory the index takes per frame; and
// how long a seek's lookup in a ten-hour index takes; and the scan past
// damage: junk and many gaps against a clean stream of the same size.
// Prints figures; never fails on time.
//
//   index_bench [FILE]   (default: a cached one-hour sine made with ffmpeg)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "parser/mpeg_audio_stream.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string CachedFile() {
  const char* dir = std::getenv("ZARVENT_BENCH_DIR");
  std::string base;
  if (dir != nullptr && *dir != 0) {
    base = dir;
  } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != 0) {
    base = std::string(cache) + "/zarvent";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    base = std::string(home) + "/.cache/zarvent";
  } else {
    base = "/tmp/zarvent-bench";
  }
  std::filesystem::create_directories(base);
  const std::string path = base + "/sine-3600s-128k-stereo.mp3";
  if (std::filesystem::exists(path)) return path;
  std::printf("making %s (one hour, 128 kbit/s stereo) ...\n", path.c_str());
  std::fflush(stdout);
  const std::string tmp = path + ".part.mp3";
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100' -t 3600 "
                          "-ac 2 -c:a libmp3lame -b:a 128k " + ShellQuote(tmp);
  if (RunCommand(cmd).exitCode != 0) return "";
  std::filesystem::rename(tmp, path);
  return path;
}

struct Source {
  // Takes over the caller's reference.
  explicit Source(CMemorySource* p) : readers(p), reader(static_cast<IAsyncReader*>(p)) {
    source.Attach(p);
    source->RecordReads(false);
  }
  CComPtr<CMemorySource> source;
  CMemoryReaderSource readers;
  IAsyncReader* reader;
};

bool Accept(CMpegAudioStream& stream) {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  return stream.CheckInputType(&mt) == S_OK;
}

struct Figures {
  double connect = 1e30;  // probe and index scan, best of the runs
  int reads = 0;          // SyncRead calls of one connection
  size_t frames = 0;
  long long heapBytes = 0;
  size_t indexBytes = 0;  // what the index itself holds
};

Figures Connect(Source& src, BOOL bBlockReads, int runs) {
  Figures f;
  for (int run = 0; run < runs; ++run) {
    CMpegAudioStream stream(&src.readers);
    stream.UseBlockReads(bBlockReads);
    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks;
    const int readsBefore = src.source->GetCounts().syncRead;
    const auto t0 = Clock::now();
    if (!Accept(stream)) return f;
    stream.BuildFrameIndex();
    const auto t1 = Clock::now();
    f.reads = src.source->GetCounts().syncRead - readsBefore;
    f.heapBytes = (long long)mallinfo2().uordblks - (long long)heapBefore;
    f.connect = std::min(f.connect, Seconds(t1 - t0));
    f.indexBytes = stream.Index().HeapBytes();
    f.frames = size_t(stream.Index().Count());
  }
  return f;
}

// One sequential pass of 64 KiB reads over the whole source.
double Floor(Source& src, int runs) {
  std::vector<BYTE> buffer(65536);
  double best = 1e30;
  HRESULT sink = S_OK;
  for (int run = 0; run < runs; ++run) {
    const auto t0 = Clock::now();
    for (LONGLONG p = 0; p < src.source->Size(); p += LONGLONG(buffer.size())) {
      const LONGLONG left = src.source->Size() - p;
      sink |= src.reader->SyncRead(p, left < LONGLONG(buffer.size()) ? LONG(left) : LONG(buffer.size()),
                                   buffer.data());
    }
    best = std::min(best, Seconds(Clock::now() - t0));
  }
  if (sink == 0x7FFFFFFF) std::printf("%d", buffer[0]);  // keep the loop
  return best;
}

void Report(const char* label, Source& src, int runs) {
  const double floor = Floor(src, runs);
  const Figures block = Connect(src, TRUE, runs);
  const Figures single = Connect(src, FALSE, runs);
  const LONGLONG passReads = (src.source->Size() + 65535) / 65536;
  std::printf("%s (%lld bytes, %zu frames indexed)\n", label, (long long)src.source->Size(), block.frames);
  std::printf("  floor (64 KiB pass):       %9.2f ms  %8lld reads\n", floor * 1e3, (long long)passReads);
  std::printf("  connect, block reads:      %9.2f ms  %8d reads  %6.2fx the floor (goal <= 2.0)\n",
              block.connect * 1e3, block.reads, block.connect / floor);
  std::printf("  connect, one read a time:  %9.2f ms  %8d reads  %6.2fx the floor\n", single.connect * 1e3,
              single.reads, single.connect / floor);
  std::printf("  heap per frame:            %9.1f bytes (goal <= 12; the index alone %.2f)\n",
              double(block.heapBytes) / double(block.frames), double(block.indexBytes) / double(block.frames));
  std::printf("  heap of the index:         %9.2f MB\n", double(block.heapBytes) / 1e6);
  if (single.frames != block.frames) std::printf("  the two indexes differ!\n");
}

// Ten hours of 32 kbit/s frames at 48 kHz (96 bytes, 24 ms): the largest
// index for ten hours.
std::string WriteTenHours(const CTempDir& dir) {
  const long frames = 1500000;
  const std::vector<BYTE> one = mp3::StreamBytes().Frames(0xFFFB14C4, 1).bytes();
  std::vector<BYTE> chunk;
  for (int i = 0; i < 1000; ++i) chunk.insert(chunk.end(), one.begin(), one.end());
  const std::string path = dir.File("ten-hours-32k.mp3");
  std::ofstream out(path, std::ios::binary);
  for (long n = 0; n < frames; n += 1000) out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
  return path;
}

// Lookups in the index of the ten-hour file, as a seek makes them: the
// worst of a thousand random times and of times near the end, against the
// walk from the first entry that the lookup replaced.
void Lookups(Source& src) {
  CMpegAudioStream stream(&src.readers);
  if (!Accept(stream)) return;
  stream.BuildFrameIndex();
  const REFERENCE_TIME duration = stream.GetStreamInfo().rtDuration;
  std::mt19937_64 random(11);
  double worst = 0, total = 0;
  const int calls = 1000;
  LONG found = CFrameIndex::kNoFrame;
  for (int i = 0; i < calls; ++i) {
    const REFERENCE_TIME t = i % 10 == 0 ? duration - i : REFERENCE_TIME(random() % uint64_t(duration));
    const auto t0 = Clock::now();
    found = stream.FindEntryForTime(t);
    const double s = Seconds(Clock::now() - t0);
    worst = std::max(worst, s);
    total += s;
  }
  const REFERENCE_TIME nearEnd = duration - 10000000;
  const auto t0 = Clock::now();
  LONG walked = 0;
  for (const FrameIndexEntry e : stream.Index()) {
    if (e.rtEndTime >= nearEnd) break;
    ++walked;
  }
  walked = std::min(walked, stream.Index().Count() - 1);
  const double walk = Seconds(Clock::now() - t0);
  std::printf("FindEntryForTime, ten-hour index (%.0f s)\n", double(duration) / 1e7);
  std::printf("  %d lookups:             mean %8.5f ms, worst %8.5f ms (goal < 0.1 ms)\n", calls, total / calls * 1e3,
              worst * 1e3);
  std::printf("  the walk it replaced:   %8.3f ms to 1 s before the end (%s)\n", walk * 1e3,
              stream.FindEntryForTime(nearEnd) == walked && found != CFrameIndex::kNoFrame ? "same entry"
                                                                                           : "ENTRIES DIFFER");
}

// Past damage: a clean stream, the same size of zeros or of junk after its
// first ten frames (the junk with the stream's header every 300 bytes, none
// confirmed), and
// a gap of 7 bytes after every third frame. The junk must cost about what
// the clean stream costs; a gap its 16 bytes of record.
void PastDamage() {
  const size_t size = 16u << 20;
  const uint32_t kFrame = mp3::kMpeg1_44k_128k;
  mp3::StreamBytes clean, zeros, junk, gaps;
  while (clean.size() < size) clean.Frames(kFrame, 1);
  zeros.Frames(kFrame, 10).Junk(size - zeros.size(), 0);
  junk.Frames(kFrame, 10);
  while (junk.size() < size) junk.Header(kFrame).Junk(296, 0x5A);
  while (gaps.size() < size) gaps.Frames(kFrame, 3).Junk(7, 0);
  const struct {
    const char* label;
    const mp3::StreamBytes* bytes;
  } cases[] = {{"clean", &clean},
               {"zeros after 10 frames", &zeros},
               {"junk after 10 frames", &junk},
               {"a gap every 3 frames", &gaps}};
  std::printf("past damage, 16 MiB in memory, block reads (best of 5)\n");
  for (const auto& c : cases) {
    Source src(CMemorySource::Create(c.bytes->bytes()));
    Figures f;
    LONG gapCount = 0;
    for (int run = 0; run < 5; ++run) {
      CMpegAudioStream stream(&src.readers);
      malloc_trim(0);
      const size_t heapBefore = mallinfo2().uordblks;
      const auto t0 = Clock::now();
      if (!Accept(stream)) return;
      stream.BuildFrameIndex();
      f.connect = std::min(f.connect, Seconds(Clock::now() - t0));
      f.heapBytes = (long long)mallinfo2().uordblks - (long long)heapBefore;
      f.frames = size_t(stream.Index().Count());
      gapCount = stream.GapCount();
    }
    std::printf("  %-22s %8.2f ms  %8zu frames  %7ld gaps  heap %6.1f bytes a frame, gaps included\n", c.label,
                f.connect * 1e3, f.frames, long(gapCount), f.frames ? double(f.heapBytes) / double(f.frames) : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : CachedFile();
  if (path.empty()) {
    std::fprintf(stderr, "index_bench: could not make the one-hour file (is ffmpeg installed?)\n");
    return 2;
  }
  CTempDir dir("zarvent-index-bench");
  const std::string tenHours = WriteTenHours(dir);
  struct File {
    const char* label;
    std::string path;
    int runs;
  } files[] = {{"one hour, 128 kbit/s", path, 7}, {"ten hours, 32 kbit/s", tenHours, 3}};
  for (const File& file : files) {
    std::string error;
    CMemorySource* source = CMemorySource::OpenFile(file.path, &error);
    if (source == nullptr) {
      std::fprintf(stderr, "index_bench: cannot open %s: %s\n", file.path.c_str(), error.c_str());
      return 2;
    }
    Source src(source);
    Report(file.label, src, file.runs);
    std::printf("\n");
    if (file.path == tenHours) Lookups(src);
  }
  PastDamage();
  return 0;
}

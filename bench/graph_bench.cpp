// Graph benchmark: a whole native graph (file-backed memory source ->
// filter -> counting sink) on synthesised one-hour and ten-hour streams.
// Prints, never fails on time:
//   - streaming a one-hour file, start to end-of-stream, against the floor
//     of its reads: the same SyncRead calls replayed with nothing else
//     (goal: a ratio of at most 1.25), and the reads per sample, counted by
//     the memory source (goal: at most 1);
//   - seek latency while running, over a hundred random seeks on the
//     one-hour and the ten-hour index: SetPositions returning, and the
//     first sample from the new position (goal on ten hours: median under
//     1 ms, maximum under 2 ms);
//   - the heap a connected filter holds per indexed frame.
//
//   graph_bench
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/mpeg_audio_parser.h"
#include "platform/linux/memory_allocator.h"
#include "tests/support/graph_chain.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/recording_sink.h"
#include "tests/support/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const DWORD kBoundMs = 600000;

struct StreamFile {
  const char* name;
  uint32_t header;     // one frame kind throughout
  double frameSeconds;
  double hours;
};

// One hour of 128 kbit/s frames (417 bytes, 26 ms), and ten hours of the
// smallest MPEG-1 frames (32 kbit/s at 48 kHz: 96 bytes, 24 ms), which give
// the largest index for ten hours.
const StreamFile kOneHour = {"one-hour-128k", mp3::kMpeg1_44k_128k, 0.0260625, 1.0};
const StreamFile kTenHours = {"ten-hours-32k", 0xFFFB14C4, 0.024, 10.0};

std::string WriteStream(const CTempDir& dir, const StreamFile& f, long* pFrames) {
  const long frames = long(f.hours * 3600.0 / f.frameSeconds);
  const std::vector<BYTE> one = mp3::StreamBytes().Frames(f.header, 1).bytes();
  std::vector<BYTE> chunk;
  for (int i = 0; i < 1000; ++i) chunk.insert(chunk.end(), one.begin(), one.end());
  const std::string path = dir.File(std::string(f.name) + ".mp3");
  std::ofstream out(path, std::ios::binary);
  for (long n = 0; n < frames; n += 1000) {
    const long count = std::min(1000L, frames - n);
    out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(one.size() * size_t(count)));
  }
  *pFrames = frames;
  return path;
}

// A connected chain over a file; the sink counts, it keeps no bytes.
struct Graph {
  explicit Graph(const std::string& path) : chain(&CMpegAudioParser::CreateInstance) {
    std::string error;
    source.Attach(CMemorySource::OpenFile(path, &error));
    sink.Attach(CRecordingSink::Create());
    sink->RecordBytes(false);
    if (!source) {
      std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
      return;
    }
    source->RecordReads(false);
    hrConnect = chain.Connect(source.Get(), sink.Get());
    // The figures are those of a connected filter with its whole index:
    // the index's own reads are not the streaming's.
    if (hrConnect == S_OK) Stream().WaitForIndex();
  }
  ~Graph() {
    chain.Teardown();
    source.Reset();
    sink.Reset();
  }
  bool Ok() const { return source && hrConnect == S_OK; }
  const CMpegAudioStream& Stream() { return static_cast<CMpegAudioParser*>(chain.Object())->Stream(); }

  CGraphChain chain;
  CComPtr<CMemorySource> source;
  CComPtr<CRecordingSink> sink;
  HRESULT hrConnect = E_FAIL;
};

// Run from the start to the end of the stream; milliseconds.
double TimedRun(Graph& g, int endsSoFar) {
  g.chain.Stop();
  g.chain.SeekTo(0);
  const Clock::time_point start = Clock::now();
  if (FAILED(g.chain.Run())) return -1;
  // Polled, not waited for: a waiter woken by every sample would compete
  // with the worker for the sink and slow the run it measures.
  while (g.sink->EndOfStreamCount() <= endsSoFar) {
    if (Clock::now() - start > std::chrono::milliseconds(kBoundMs)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double ms = Ms(Clock::now() - start);
  g.chain.Stop();
  return ms;
}

void StreamingFigures(const std::string& path, long frames) {
  Graph g(path);
  if (!g.Ok()) return;
  // The reads one run makes, recorded once, then replayed as the floor.
  g.source->RecordReads(true);
  g.source->ClearReads();
  const CMemorySource::Counts before = g.source->GetCounts();
  if (TimedRun(g, 0) < 0) return;
  const CMemorySource::Counts after = g.source->GetCounts();
  const int calls = (after.syncRead - before.syncRead) + (after.syncReadAligned - before.syncReadAligned) +
                    (after.request - before.request);
  const std::vector<CMemorySource::ReadRecord> reads = g.source->Reads();
  g.source->RecordReads(false);
  g.source->ClearReads();

  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    const double ms = TimedRun(g, 1 + i);
    if (ms >= 0) best = std::min(best, ms);
  }
  LONG largest = 0;
  for (const auto& r : reads) largest = std::max(largest, r.lLength);
  std::vector<BYTE> buffer(size_t(std::max<LONG>(largest, 1)));
  IAsyncReader* pReader = static_cast<IAsyncReader*>(g.source.Get());
  double floor = 1e30;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    for (const auto& r : reads) pReader->SyncRead(r.llPosition, r.lLength, buffer.data());
    floor = std::min(floor, Ms(Clock::now() - start));
  }
  std::printf("streaming one hour (%ld frames, %zu reads, %zu samples a run):\n", frames, reads.size(),
              g.sink->SampleCount() / 6);
  std::printf("  run to end-of-stream  %9.1f ms (best of 5)\n", best);
  std::printf("  floor of its reads    %9.1f ms (the same SyncRead calls alone)\n", floor);
  std::printf("  ratio                 %9.3f (goal: at most 1.25)\n", best / floor);
  std::printf("  reads per sample      %9.2f (goal: at most 1; SyncRead, SyncReadAligned and Request calls "
              "counted by the source)\n",
              double(calls) / double(g.sink->SampleCount() / 6));
}

void SeekFigures(const char* what, const std::string& path, long frames, double seconds) {
  const Clock::time_point connectStart = Clock::now();
  Graph g(path);
  if (!g.Ok()) return;
  const double connectMs = Ms(Clock::now() - connectStart);
  // A sink that blocks keeps the worker mid-stream, as a renderer does.
  g.sink->BlockReceive(true);
  if (FAILED(g.chain.Run()) || !g.sink->WaitUntilBlocked(kBoundMs)) return;
  std::mt19937 random(7);
  std::vector<double> returns, firsts;
  const REFERENCE_TIME duration = g.Stream().GetStreamInfo().rtDuration;
  for (int i = 0; i < 101; ++i) {
    const REFERENCE_TIME t = REFERENCE_TIME(random() % uint64_t(duration));
    const size_t before = g.sink->SampleCount();
    const Clock::time_point start = Clock::now();
    // The seek's flush frees the blocked Receive; the first sample from
    // the new position blocks again.
    if (FAILED(g.chain.SeekTo(t))) return;
    const Clock::time_point returned = Clock::now();
    if (!g.sink->WaitForSamples(before + 1, kBoundMs)) return;
    const Clock::time_point first = Clock::now();
    if (i == 0) continue;  // warm-up
    returns.push_back(Ms(returned - start));
    firsts.push_back(Ms(first - start));
  }
  g.sink->BlockReceive(false);
  g.chain.Stop();
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("seek while running, %s (%ld frames, %.0f s; connecting and indexing took %.0f ms), %zu random seeks:\n", what,
              frames, seconds, connectMs, firsts.size());
  std::printf("  SetPositions returns  median %7.3f ms, max %7.3f ms\n", median(returns),
              *std::max_element(returns.begin(), returns.end()));
  std::printf("  first sample after    median %7.3f ms, max %7.3f ms (goal: under 1 ms and 2 ms)\n",
              median(firsts), *std::max_element(firsts.begin(), firsts.end()));
}

void MemoryFigures(const char* what, const std::string& path, long frames) {
  malloc_trim(0);
  const long long heapBefore = (long long)mallinfo2().uordblks;
  const long long buffersBefore = NativeAllocatorBufferBytes();
  Graph g(path);
  if (!g.Ok()) return;
  // The scan frees nothing, so what is held now is the peak of connecting.
  const long long heap = (long long)mallinfo2().uordblks - heapBefore;
  const long long buffers = NativeAllocatorBufferBytes() - buffersBefore;
  const long indexed = long(g.Stream().Index().Count());
  std::printf("heap of a connected filter, %s (%ld frames indexed of %ld):\n", what, indexed, frames);
  std::printf("  %lld bytes in all, %.1f bytes per frame (allocator buffers: %lld bytes, not committed)\n",
              heap, double(heap) / double(indexed), buffers);
}

}  // namespace

int main() {
  CTempDir dir("zarvent-graph-bench");
  long oneHourFrames = 0, tenHourFrames = 0;
  const std::string oneHour = WriteStream(dir, kOneHour, &oneHourFrames);
  const std::string tenHours = WriteStream(dir, kTenHours, &tenHourFrames);
  StreamingFigures(oneHour, oneHourFrames);
  SeekFigures("one-hour index", oneHour, oneHourFrames, 3600);
  SeekFigures("ten-hour index", tenHours, tenHourFrames, 36000);
  MemoryFigures("one hour", oneHour, oneHourFrames);
  MemoryFigures("ten hours", tenHours, tenHourFrames);
  return 0;
}

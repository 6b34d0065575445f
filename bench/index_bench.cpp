// Frame index benchmark: how long the index of a one-hour 128 kbit/s file
// takes to build through the file-backed reader, against the floor of the
// same 4-byte SyncRead calls with nothing else; the memory the index takes
// per frame; and how long a seek's lookup near the end of a ten-hour index
// takes. Prints figures; never fails on time.
//
//   index_bench [FILE]   (default: a cached one-hour sine made with ffmpeg)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parser/mpeg_audio_stream.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/memory_source.h"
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

// Lets the benchmark lay out a synthetic index directly.
class CBenchStream : public CMpegAudioStream {
 public:
  using CMpegAudioStream::CMpegAudioStream;
  void Adopt(FrameIndexEntry* head) { m_pIndexHead = head; }
};

struct Source {
  explicit Source(CMemorySource* p) : source(p), readers(p), reader(static_cast<IAsyncReader*>(p)) {
    source->RecordReads(false);
  }
  ~Source() { source->Release(); }
  CMemorySource* source;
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
  double index = 1e30, floor = 1e30;
  size_t frames = 0;
  long long heapBytes = 0;
};

// Times the scan against the floor, alternating, best of runs.
Figures Measure(Source& src, int runs) {
  Figures f;
  // The 4-byte readings the scan makes, once, to replay them as the floor.
  std::vector<LONGLONG> positions;
  {
    CMpegAudioStream stream(&src.readers);
    if (!Accept(stream)) return f;
    src.source->ClearReads();
    src.source->RecordReads(true);
    stream.BuildFrameIndex();
    src.source->RecordReads(false);
    for (const auto& r : src.source->Reads())
      if (r.lLength == 4) positions.push_back(r.llPosition);
    src.source->ClearReads();
  }
  BYTE buf[4];
  for (int run = 0; run < runs; ++run) {
    CMpegAudioStream stream(&src.readers);
    Accept(stream);
    const size_t heapBefore = mallinfo2().uordblks;
    const auto t0 = Clock::now();
    stream.BuildFrameIndex();
    const auto t1 = Clock::now();
    f.heapBytes = (long long)mallinfo2().uordblks - (long long)heapBefore;
    f.index = std::min(f.index, Seconds(t1 - t0));
    f.frames = 0;
    for (const FrameIndexEntry* e = stream.IndexHead(); e != nullptr; e = e->pNext) ++f.frames;

    const auto t2 = Clock::now();
    HRESULT sink = S_OK;
    for (LONGLONG p : positions) sink |= src.reader->SyncRead(p, 4, buf);
    const auto t3 = Clock::now();
    f.floor = std::min(f.floor, Seconds(t3 - t2));
    if (sink == 0x7FFFFFFF) std::printf("%d", buf[0]);  // keep the loop
  }
  return f;
}

void Report(const char* label, const Figures& f, bool goals) {
  std::printf("%s\n", label);
  std::printf("  frames indexed:        %zu\n", f.frames);
  std::printf("  index build:           %8.2f ms  (%.1f ns per frame)\n", f.index * 1e3, f.index * 1e9 / f.frames);
  std::printf("  floor (4-byte reads):  %8.2f ms  (%.1f ns per frame)\n", f.floor * 1e3, f.floor * 1e9 / f.frames);
  std::printf("  ratio index/floor:     %8.3f%s\n", f.index / f.floor, goals ? "      (goal <= 1.25)" : "");
  std::printf("  heap per frame:        %8.1f bytes%s (sizeof(FrameIndexEntry) = %zu)\n",
              double(f.heapBytes) / f.frames, goals ? " (goal <= 48)" : "", sizeof(FrameIndexEntry));
}

void LookupNearTheEnd() {
  // Ten hours of 128 kbit/s 44.1 kHz frames: 417 and 418 bytes, about 26.1 ms each.
  const size_t frames = size_t(10 * 3600 / (1152.0 / 44100)) + 1;
  FrameIndexEntry* head = nullptr;
  FrameIndexEntry** link = &head;
  double total = 0;
  LONGLONG position = 0;
  for (size_t i = 0; i < frames; ++i) {
    const LONG length = (i % 40 < 39) ? 418 : 417;
    total += length * 8.0 / 128000;
    auto* e = new FrameIndexEntry{REFERENCE_TIME(total * 1e7), position, length, nullptr};
    position += length;
    *link = e;
    link = &e->pNext;
  }
  CBenchStream stream(nullptr);
  stream.Adopt(head);  // the stream frees only entries it allocated: handed back below
  const REFERENCE_TIME t = REFERENCE_TIME(total * 1e7) - 10000000;  // one second before the end
  const int calls = 20;
  const FrameIndexEntry* found = nullptr;
  double best = 1e30;
  for (int i = 0; i < calls; ++i) {
    const auto t0 = Clock::now();
    found = stream.FindEntryForTime(t);
    best = std::min(best, Seconds(Clock::now() - t0));
  }
  std::printf("FindEntryForTime, ten-hour index (%zu entries), 1 s before the end\n", frames);
  std::printf("  one lookup:            %8.2f ms  (best of %d; entry at byte %lld)\n", best * 1e3, calls,
              (long long)found->llPosition);
  stream.Adopt(nullptr);
  while (head != nullptr) {
    FrameIndexEntry* next = head->pNext;
    delete head;
    head = next;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : CachedFile();
  if (path.empty()) {
    std::fprintf(stderr, "index_bench: could not make the one-hour file (is ffmpeg installed?)\n");
    return 2;
  }
  std::string error;
  CMemorySource* file = CMemorySource::OpenFile(path, &error);
  if (file == nullptr) {
    std::fprintf(stderr, "index_bench: cannot open %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  std::printf("file: %s (%lld bytes)\n\n", path.c_str(), (long long)file->Size());
  {
    Source src(file);
    Report("file-backed reader (pread per SyncRead)", Measure(src, 7), true);
  }
  // The same bytes from memory: no system call per read, so the parser's own
  // share shows.
  std::ifstream in(path, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  {
    Source src(CMemorySource::Create(std::move(bytes)));
    std::printf("\n");
    Report("in-memory reader (for comparison: no system call per read)", Measure(src, 7), false);
  }
  std::printf("\n");
  LookupNearTheEnd();
  return 0;
}

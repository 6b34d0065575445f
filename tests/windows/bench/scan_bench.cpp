// Connecting and streaming with the runtime's File Source (Async) under
// Wine, where each SyncRead costs a fixed 60-100 us whatever its size:
//   - connecting the File Source to Zarvent for a long file (the probe and
//     the index scan), against the floor of one pass of 64 KiB SyncRead
//     calls over the file on the same reader;
//   - connecting a second, longer file, once;
//   - the probe's worst case, a file of 64 KiB of junk, refused;
//   - streaming the long file to its end in a graph without a clock, and
//     the reads a sample costs (the parser's own code on the same reader,
//     in blocks and one read at a time).
// Prints figures; never fails on time.
//   scan_bench MODULE FILE [RUNS [LONGER_FILE [JUNK_FILE]]]
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/bench/recording_reader.h"
#include "tools/windows/graph/filter_module.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/stream_reference.h"
#include "tests/windows/bench/bench_clock.h"
#include "tests/windows/graph/graph_helpers.h"
#include "tests/support/references.h"

namespace {

using bench::Now;
using bench::Seconds;

int Fail(const char* what, HRESULT hr) { return bench::Fail("scan_bench", what, hr); }

// A File Source for the file and the parser, in a graph of their own.
struct Connection {
  CComPtr<IBaseFilter> parser, source;
  CComPtr<IGraphBuilder> graph;
  CComPtr<IPin> out, in;
  CComPtr<IAsyncReader> reader;

  HRESULT Open(FilterModule& zarvent, const std::wstring& file) {
    HRESULT hr;
    if (FAILED(hr = zarvent.CreateFilter(&parser))) return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.PutVoid())))
      return hr;
    if (FAILED(hr = CreateRuntimeFilter(CLSID_AsyncReader, &source))) return hr;
    CComPtr<IFileSourceFilter> load;
    if (FAILED(hr = source.As(IID_IFileSourceFilter, &load)) || FAILED(hr = load->Load(file.c_str(), nullptr)))
      return hr;
    graph->AddFilter(parser.Get(), L"Zarvent");
    graph->AddFilter(source.Get(), L"File Source");
    FindPin(source.Get(), PINDIR_OUTPUT, &out);
    FindPin(parser.Get(), PINDIR_INPUT, &in);
    return out.As(IID_IAsyncReader, &reader);
  }
  // Seconds that ConnectDirect took; its result in *pHr.
  double Connect(HRESULT* pHr) {
    const LARGE_INTEGER t0 = Now();
    *pHr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    const LARGE_INTEGER t1 = Now();
    graph->Disconnect(out.Get());
    graph->Disconnect(in.Get());
    return Seconds(t0, t1);
  }
};

// One pass of 64 KiB SyncRead calls over the whole source: seconds, calls.
double Floor(IAsyncReader* pReader, size_t* pCalls) {
  LONGLONG total = 0, available = 0;
  pReader->Length(&total, &available);
  std::vector<BYTE> buffer(65536);
  *pCalls = 0;
  const LARGE_INTEGER t0 = Now();
  for (LONGLONG p = 0; p < total; p += 65536) {
    const LONGLONG left = total - p;
    pReader->SyncRead(p, left < 65536 ? LONG(left) : 65536, buffer.data());
    ++*pCalls;
  }
  return Seconds(t0, Now());
}

struct ReadCount {
  size_t connectCalls = 0, fillCalls = 0, samples = 0;
  double fillSeconds = 0;
};

// The parser's own code on the reader: the calls connecting makes, and the
// calls and time of filling 8000-byte samples of the runtime's allocator
// from the first frame to the end.
ReadCount CountReads(IAsyncReader* pReader, BOOL bBlockReads) {
  ReadCount count;
  RecordingReader recording(pReader);
  ReaderHolder holder(&recording);
  CMpegAudioStream stream(&holder);
  stream.UseBlockReads(bBlockReads);
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  if (stream.CheckInputType(&mt) != S_OK || !stream.EnsureFrameIndex()) return count;
  stream.PlaceCursorAt(0);
  count.connectCalls = recording.Calls().size();
  CComPtr<IMemAllocator> allocator;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              allocator.PutVoid())))
    return count;
  ALLOCATOR_PROPERTIES want = {1, 8000, 1, 0}, got = {};
  if (FAILED(allocator->SetProperties(&want, &got)) || FAILED(allocator->Commit())) return count;
  const LARGE_INTEGER t0 = Now();
  for (HRESULT hr = S_OK; hr == S_OK;) {
    IMediaSample* pSample = nullptr;
    if (FAILED(allocator->GetBuffer(&pSample, nullptr, nullptr, 0))) break;
    hr = stream.FillSample(&recording, pSample);
    DropReference(pSample);
    ++count.samples;
  }
  count.fillSeconds = Seconds(t0, Now());
  count.fillCalls = recording.Calls().size() - count.connectCalls;
  allocator->Decommit();
  return count;
}

int ConnectFigures(FilterModule& zarvent, const std::wstring& file, int runs) {
  Connection c;
  HRESULT hr;
  if (FAILED(hr = c.Open(zarvent, file))) return Fail("cannot open the file's graph", hr);
  std::vector<double> connect, floor;
  size_t floorCalls = 0;
  for (int i = 0; i < runs; ++i) {  // taking turns, so that a busy machine weighs on both
    connect.push_back(c.Connect(&hr));
    if (FAILED(hr)) return Fail("the connection failed", hr);
    floor.push_back(Floor(c.reader.Get(), &floorCalls));
  }
  std::sort(connect.begin(), connect.end());
  std::sort(floor.begin(), floor.end());
  StreamInfo facts;
  std::vector<IndexedFrame> frames;
  ReadStreamReference(c.reader.Get(), &facts, &frames);
  std::printf("file:                %s (%zu frames, %.1f s)\n", Utf8(file).c_str(), frames.size(),
              double(facts.rtDuration) / 1e7);
  std::printf("connect:             %.3f s best, %.3f s worst of %d\n", connect.front(), connect.back(), runs);
  std::printf("floor (64 KiB pass): %.3f s best, %zu SyncRead calls\n", floor.front(), floorCalls);
  std::printf("ratio:               %.2f (goal <= 4)\n", connect.front() / floor.front());
  return 0;
}

int OnceFigures(FilterModule& zarvent, const char* what, const std::wstring& file, int runs, const char* goal) {
  Connection c;
  HRESULT hr;
  if (FAILED(hr = c.Open(zarvent, file))) return Fail("cannot open the file's graph", hr);
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, c.Connect(&hr));
  // The source offers the type its file name and bytes suggest; what the
  // probe costs on the same reader shows apart from it.
  StreamInfo facts;
  ProbeReport report = {};
  const LARGE_INTEGER t0 = Now();
  ReadStreamReference(c.reader.Get(), &facts, nullptr, &report);
  const double probe = Seconds(t0, Now());
  std::printf("%-20s %.3f s best of %d, 0x%08lX; the probe alone %.3f s, verdict %d (%s)\n", what, best, runs,
              (unsigned long)hr, probe, int(report.verdict), goal);
  return 0;
}

int StreamFigures(FilterModule& zarvent, const std::wstring& file) {
  CComPtr<IBaseFilter> parser;
  HRESULT hr;
  if (FAILED(hr = zarvent.CreateFilter(&parser))) return Fail("no filter", hr);
  CPlaybackTestGraph graph;
  if (FAILED(hr = graph.Build(parser.Get(), file))) return Fail("no playback graph", hr);
  const LARGE_INTEGER t0 = Now();
  if (FAILED(hr = graph.Run())) return Fail("the graph does not run", hr);
  hr = graph.WaitForCompletion(600000);
  const double seconds = Seconds(t0, Now());
  graph.Stop();
  std::printf("stream to the end:   %.3f s, %zu samples (0x%08lX)\n", seconds, graph.Recorder().Count(),
              (unsigned long)hr);
  CComPtr<IAsyncReader> reader;
  if (FAILED(hr = graph.SourceReader(&reader))) return Fail("no reader", hr);
  for (BOOL block : {TRUE, FALSE}) {
    const ReadCount n = CountReads(reader.Get(), block);
    std::printf("  %-18s connect %zu calls; fill %zu samples, %zu calls, %.2f per sample, %.3f s\n",
                block ? "block reads:" : "one at a time:", n.connectCalls, n.samples, n.fillCalls,
                n.samples ? double(n.fillCalls) / double(n.samples) : 0.0, n.fillSeconds);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scan_bench MODULE FILE [RUNS [LONGER_FILE [JUNK_FILE]]]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int status = 0;
  {
    FilterModule zarvent;
    HRESULT hr = zarvent.Load(WindowsPath(argv[1]));
    if (FAILED(hr)) {
      status = Fail("cannot load the module", hr);
    } else {
      status = ConnectFigures(zarvent, WindowsPath(argv[2]), runs);
      if (status == 0 && argc > 4) status = OnceFigures(zarvent, "connect longer file:", WindowsPath(argv[4]), 1, "goal < 3 s");
      if (status == 0 && argc > 5) status = OnceFigures(zarvent, "refuse 64 KiB junk:", WindowsPath(argv[5]), runs, "goal < 0.05 s");
      if (status == 0) status = StreamFigures(zarvent, WindowsPath(argv[2]));
    }
  }
  CoUninitialize();
  return status;
}

// How long connecting the runtime's File Source (Async) to Zarvent takes for
// a long file (the probe and the index scan, read with SyncRead through the
// runtime's reader), against the floor: the same SyncRead calls on the same
// reader with no filter in between.
//   scan_bench MODULE FILE [RUNS]
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/windows/bench/recording_reader.h"
#include "tools/windows/graph/filter_module.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/stream_reference.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "scan_bench: %s (0x%08lX)\n", what, (unsigned long)hr);
  return 1;
}

int Bench(const std::wstring& module, const std::wstring& file, int runs) {
  FilterModule zarvent;
  CComPtr<IBaseFilter> parser, source;
  CComPtr<IGraphBuilder> graph;
  HRESULT hr;
  if (FAILED(hr = zarvent.Load(module))) return Fail("cannot load the module", hr);
  if (FAILED(hr = zarvent.CreateFilter(&parser))) return Fail("no filter", hr);
  if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid())))
    return Fail("no filter graph", hr);
  if (FAILED(hr = CreateRuntimeFilter(CLSID_AsyncReader, &source))) return Fail("no File Source", hr);
  CComPtr<IFileSourceFilter> load;
  if (FAILED(hr = source.As(IID_IFileSourceFilter, &load)) ||
      FAILED(hr = load->Load(file.c_str(), nullptr)))
    return Fail("the File Source cannot load the file", hr);
  graph->AddFilter(parser.Get(), L"Zarvent");
  graph->AddFilter(source.Get(), L"File Source");
  CComPtr<IPin> out, in;
  FindPin(source.Get(), PINDIR_OUTPUT, &out);
  FindPin(parser.Get(), PINDIR_INPUT, &in);

  // The reads a connection makes, written down through the parser's own
  // code on the same reader, then replayed bare.
  CComPtr<IAsyncReader> reader;
  if (FAILED(hr = out.As(IID_IAsyncReader, &reader))) return Fail("no reader", hr);
  RecordingReader recording(reader.Get());
  StreamFacts facts;
  std::vector<IndexedFrame> frames;
  if (FAILED(hr = ReadStreamReference(&recording, &facts, &frames))) return Fail("refused", hr);
  const std::vector<ReadCall>& calls = recording.Calls();
  const size_t fourByte = size_t(std::count_if(calls.begin(), calls.end(),
                                               [](const ReadCall& c) { return c.lLength == 4; }));

  // Connection and floor take turns, so that a busy machine weighs on both.
  std::vector<double> connect, floor;
  std::vector<BYTE> buffer(4096);
  LONGLONG duration = 0;
  for (int i = 0; i < runs; ++i) {
    LARGE_INTEGER t0 = Now();
    hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    LARGE_INTEGER t1 = Now();
    if (FAILED(hr)) return Fail("the connection failed", hr);
    connect.push_back(Seconds(t0, t1));
    CComPtr<IMediaSeeking> seeking;
    CComPtr<IPin> parserOut;
    FindPin(parser.Get(), PINDIR_OUTPUT, &parserOut);
    if (SUCCEEDED(parserOut.As(IID_IMediaSeeking, &seeking))) seeking->GetDuration(&duration);
    graph->Disconnect(out.Get());
    graph->Disconnect(in.Get());

    t0 = Now();
    for (const ReadCall& c : calls)
      reader->SyncRead(c.llPosition, std::min<LONG>(c.lLength, LONG(buffer.size())), buffer.data());
    t1 = Now();
    floor.push_back(Seconds(t0, t1));
  }

  std::sort(connect.begin(), connect.end());
  std::sort(floor.begin(), floor.end());
  const double c = connect.front(), f = floor.front();
  const double cm = connect[connect.size() / 2], fm = floor[floor.size() / 2];
  std::printf("file:            %s\n", Utf8(file).c_str());
  std::printf("duration:        %.3f s (index), %.3f s (graph)\n", double(facts.rtDuration) / 1e7,
              double(duration) / 1e7);
  std::printf("frames:          %zu\n", frames.size());
  std::printf("reads:           %zu SyncRead calls, %zu of them 4 bytes\n", calls.size(), fourByte);
  std::printf("runs:            %d (best shown; worst connect %.3f s, worst floor %.3f s)\n", runs,
              connect.back(), floor.back());
  std::printf("connect (scan):  %.3f s, %.1f us per read\n", c, c * 1e6 / double(calls.size()));
  std::printf("floor (reads):   %.3f s, %.1f us per read\n", f, f * 1e6 / double(calls.size()));
  std::printf("ratio:           %.3f (medians: connect %.3f s, floor %.3f s, ratio %.3f)\n", c / f,
              cm, fm, cm / fm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scan_bench MODULE FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const int status = Bench(WindowsPath(argv[1]), WindowsPath(argv[2]), runs);
  CoUninitialize();
  return status;
}

// First sound under Wine, the files in the page cache: a graph of the
// runtime's File Source (Async) -> Zarvent -> Sample Grabber -> Null
// Renderer without a clock, timed from the File Source's loading of the
// file and its connection to Zarvent to the first sample the grabber
// receives; and the connection alone (ConnectFile returning).
// Prints figures; never fails on time.
//   first_sound_bench MODULE RUNS FILE...
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/bench/bench_clock.h"
#include "tests/windows/graph/graph_helpers.h"
#include "tools/windows/graph/filter_module.h"
#include "tools/windows/graph/paths.h"

namespace {

using bench::Now;
using bench::Seconds;

int Fail(const char* what, HRESULT hr) { return bench::Fail("first_sound_bench", what, hr); }

struct Run {
  double connect, firstSample;
};

HRESULT Once(FilterModule& zarvent, const std::wstring& file, Run* pRun) {
  CComPtr<IBaseFilter> parser;
  HRESULT hr;
  if (FAILED(hr = zarvent.CreateFilter(&parser))) return hr;
  CPlaybackTestGraph graph;
  if (FAILED(hr = graph.Create(parser.Get()))) return hr;
  const LARGE_INTEGER t0 = Now();
  if (FAILED(hr = graph.ConnectFile(file))) return hr;
  const LARGE_INTEGER connected = Now();
  if (FAILED(hr = graph.ConnectOutput()) || FAILED(hr = graph.Run())) return hr;
  if (!graph.Recorder().WaitForCount(1, 600000)) return E_ABORT;
  const LARGE_INTEGER first = Now();
  graph.Stop();
  pRun->connect = Seconds(t0, connected) * 1000;
  pRun->firstSample = Seconds(t0, first) * 1000;
  return S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: first_sound_bench MODULE RUNS FILE...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int status = 0;
  {
    FilterModule zarvent;
    HRESULT hr = zarvent.Load(WindowsPath(argv[1]));
    if (FAILED(hr)) status = Fail("cannot load the module", hr);
    std::printf("Wine, page cache: milliseconds from the File Source's loading (median, best and worst of %d)\n",
                runs);
    std::printf("  %-28s %26s %26s\n", "file", "connected", "first sample");
    for (int i = 3; status == 0 && i < argc; ++i) {
      std::vector<double> connect, first;
      for (int r = 0; r < runs && status == 0; ++r) {
        Run run = {};
        if (FAILED(hr = Once(zarvent, WindowsPath(argv[i]), &run))) status = Fail("the graph did not play", hr);
        connect.push_back(run.connect);
        first.push_back(run.firstSample);
      }
      if (status != 0) break;
      std::sort(connect.begin(), connect.end());
      std::sort(first.begin(), first.end());
      std::string name = argv[i];
      name = name.substr(name.find_last_of('/') + 1);
      std::printf("  %-28s %8.1f (%7.1f-%7.1f) %8.1f (%7.1f-%7.1f)\n", name.c_str(), connect[connect.size() / 2],
                  connect.front(), connect.back(), first[first.size() / 2], first.front(), first.back());
    }
  }
  CoUninitialize();
  return status;
}

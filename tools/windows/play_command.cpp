// zarvent play FILE [--json] [--seek T] [--out FILE] on the runtime's graph:
// File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer, with no
// reference clock. A seek is made while stopped, through the graph's own
// IMediaSeeking, before the run. The output is the native tool's.
#include "tools/windows/play_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/graph/harness/paths.h"
#include "tests/windows/graph/harness/playback_graph.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/play_report.h"
#include "tools/stream_report.h"
#include "tools/windows/connection_refusal.h"
#include "tools/windows/decode_play.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/play_output.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

// Why the filter refused, read through the source that the graph was given.
std::string ConnectionRefusal(PlaybackGraph* pGraph, HRESULT hrConnect) {
  ComPtr<IAsyncReader> reader;
  pGraph->SourceReader(&reader);
  return ConnectionRefusal(reader.Get(), hrConnect);
}

int Play(const PlayArguments& p) {
  const std::wstring path = WindowsPath(p.file);
  FilterModule module;
  ComPtr<IBaseFilter> filter;
  const int opened = OpenFileAndFilter(p.file, &module, &filter);
  if (opened != kExitAccepted) return opened;

  PlaybackGraph graph;
  HRESULT hr = graph.Create(filter.Get());
  if (FAILED(hr)) {
    std::fprintf(stderr, "zarvent play: the runtime's graph could not be made (0x%08lX)\n",
                 (unsigned long)hr);
    return kExitUsage;
  }
  hr = graph.ConnectFile(path);
  if (FAILED(hr)) {
    PrintRefusal(p.file, p.json, ConnectionRefusal(&graph, hr));
    return kExitRefused;
  }
  hr = graph.ConnectOutput();
  if (FAILED(hr)) {
    std::fprintf(stderr, "zarvent play: the output did not connect (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }

  StreamFacts facts = {};
  ComPtr<IAsyncReader> reader;
  if (FAILED(hr = graph.SourceReader(&reader)) ||
      FAILED(hr = ReadStreamReference(reader.Get(), &facts, nullptr)) ||
      FAILED(hr = graph.Seeking()->GetDuration(&facts.rtDuration))) {
    std::fprintf(stderr, "zarvent play: the stream facts are unavailable (0x%08lX)\n",
                 (unsigned long)hr);
    return kExitRefused;
  }
  std::vector<BYTE> format;
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(graph.OutputType(&mt))) {
    format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }

  if (p.seek && FAILED(hr = graph.SeekTo(p.rtSeek))) {
    std::fprintf(stderr, "zarvent play: the seek failed (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }
  hr = graph.Run();
  const bool ended = SUCCEEDED(hr) && graph.WaitForCompletion(kRunBoundMs) == S_OK;
  graph.Stop();
  const std::vector<RecordedSample> samples = graph.Recorder().Samples();
  graph.Release();
  reader.Reset();

  const PlayReport report = MakeReport(p.file, facts, format, samples, ended);
  if (p.json)
    PrintPlayJson(report);
  else
    PrintPlaySummary(p, report);
  int status = kExitAccepted;
  if (!ended) {
    std::fprintf(stderr, "zarvent play: no EC_COMPLETE within %u s\n", unsigned(kRunBoundMs / 1000));
    status = kExitRefused;
  }
  if (!p.out.empty() && !WriteDeliveredBytes(p.out, samples)) status = kExitUsage;
  return status;
}

}  // namespace

int RunWindowsPlay(int argc, char** argv) {
  PlayArguments p;
  if (!ParsePlayArguments(argc, argv, false, &p)) return kExitUsage;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kExitUsage;
  const int status = p.decode.empty() ? Play(p) : PlayDecoded(p);
  CoUninitialize();
  return status;
}

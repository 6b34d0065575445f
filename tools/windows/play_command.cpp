// zarvent play FILE [--json] [--seek T] [--out FILE] on the runtime's graph:
// File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer, with no
// reference clock. A seek is made while stopped, through the graph's own
// IMediaSeeking, before the run. The output is the native tool's.
#include "tools/windows/play_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/play_report.h"
#include "tools/stream_report.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/play_output.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

// Why the filter refused: the probe's own report, read through the source
// that the graph was given.
std::string ConnectionRefusal(PlaybackGraph* pGraph, HRESULT hrConnect) {
  CComPtr<IAsyncReader> reader;
  StreamFacts facts;
  ProbeReport report = {};
  if (SUCCEEDED(pGraph->SourceReader(&reader)) &&
      ReadStreamReference(reader.Get(), &facts, nullptr, &report) == VFW_E_TYPE_NOT_ACCEPTED) {
    const std::string reason = RefusalReason(report);
    return reason.empty() ? "the filter refused the connection" : reason;
  }
  char text[80];
  std::snprintf(text, sizeof text, "the connection failed (0x%08lX)", (unsigned long)hrConnect);
  return text;
}

int Play(const PlayArguments& p) {
  const std::wstring path = WindowsPath(p.file);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "zarvent: cannot open '%s'\n", p.file.c_str());
    return kExitUsage;
  }
  FilterModule module;
  CComPtr<IBaseFilter> filter;
  if (FAILED(CreateZarventFilter(&module, &filter))) return kExitUsage;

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
  CComPtr<IAsyncReader> reader;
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
  const int status = Play(p);
  CoUninitialize();
  return status;
}

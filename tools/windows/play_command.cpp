// zarvent play FILE... [--json] [--seek T] [--out FILE] [--timeout S]
// [--progress] on the runtime's graph: File Source (Async) -> Zarvent ->
// Sample Grabber -> Null Renderer, with no reference clock. A seek is made
// while stopped, through the graph's own IMediaSeeking, before the run. The
// output is the native tool's.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/hresult_name.h"
#include "tools/play_report.h"
#include "tools/progress.h"
#include "tools/stream_report.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/windows/play_output.h"

const CommandInfo kPlayCommand = {"play",
                               "A run of each file through the runtime's graph: File Source (Async) -> Zarvent -> "
                               "Sample Grabber -> Null Renderer.",
                               kOptionJson | kOptionSeek | kOptionOut | kOptionTimeout | kOptionProgress};

namespace {

// Why the filter refused: the probe's own report, read through the source
// that the graph was given.
std::string ConnectionRefusal(PlaybackGraph* pGraph, HRESULT hrConnect, bool* pRefused) {
  CComPtr<IAsyncReader> reader;
  StreamFacts facts;
  ProbeReport report = {};
  *pRefused = false;
  if (SUCCEEDED(pGraph->SourceReader(&reader)) &&
      ReadStreamReference(reader.Get(), &facts, nullptr, &report) == VFW_E_TYPE_NOT_ACCEPTED) {
    *pRefused = true;
    const std::string reason = RefusalReason(report);
    return reason.empty() ? "the filter refused the connection" : reason;
  }
  return "the connection failed (" + HresultText(hrConnect) + ")";
}

int PlayThrough(const std::string& name, const CommandLine& cmd, FILE* out) {
  const auto fail = [&](int status, const std::string& what) {
    ReportFileError(name, cmd.json, what);
    return status;
  };
  FilterModule module;
  CComPtr<IBaseFilter> filter;
  std::string error;
  HRESULT hr = CreateZarventFilter(&module, &filter, &error);
  if (FAILED(hr)) return fail(kExitGraphFailed, error);

  PlaybackGraph graph;
  if (FAILED(hr = graph.Create(filter.Get())))
    return fail(kExitGraphFailed, "the runtime's graph could not be made (" + HresultText(hr) + ")");
  CProgress progress(cmd.progress || StderrIsTerminal());
  progress.Start(name + ": connecting and indexing");
  hr = graph.ConnectFile(WindowsPath(name));
  progress.Stop();
  if (FAILED(hr)) {
    bool refused = false;
    const std::string why = ConnectionRefusal(&graph, hr, &refused);
    if (!refused) return fail(kExitGraphFailed, why);
    PrintRefusal(name, cmd.json, why);
    return kExitRefused;
  }
  if (FAILED(hr = graph.ConnectOutput()))
    return fail(kExitGraphFailed, "the output did not connect (" + HresultText(hr) + ")");

  StreamFacts facts = {};
  CComPtr<IAsyncReader> reader;
  if (FAILED(hr = graph.SourceReader(&reader)) || FAILED(hr = ReadStreamReference(reader.Get(), &facts, nullptr)) ||
      FAILED(hr = graph.Seeking()->GetDuration(&facts.rtDuration)))
    return fail(kExitGraphFailed, "the stream facts are unavailable (" + HresultText(hr) + ")");
  std::vector<BYTE> format;
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(graph.OutputType(&mt))) {
    format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }
  if (cmd.seek && FAILED(hr = graph.SeekTo(cmd.rtSeek)))
    return fail(kExitGraphFailed, "the seek failed (" + HresultText(hr) + ")");

  const DWORD msBound = RunBoundMs(cmd.msTimeout, facts.rtDuration);
  progress.Start(name + ": playing", [&] { return Format("%zu samples", graph.Recorder().Count()); });
  const HRESULT hrRun = graph.Run();
  LONG code = 0;
  const HRESULT hrWait = SUCCEEDED(hrRun) ? graph.WaitForCompletion(msBound, &code) : hrRun;
  progress.Stop();
  graph.Stop();
  if (FAILED(hrRun)) return fail(kExitGraphFailed, "Run failed (" + HresultText(hrRun) + ")");
  // Another event than EC_COMPLETE ended the wait: the graph stopped the run.
  if (FAILED(hrWait) && hrWait != E_ABORT)
    return fail(kExitGraphFailed, Format("the run ended with event 0x%lX instead of EC_COMPLETE", (unsigned long)code));
  const bool ended = hrWait == S_OK;
  const std::vector<RecordedSample> samples = graph.Recorder().Samples();
  graph.Release();
  reader.Reset();

  const PlayReport report = MakeReport(name, facts, format, samples, ended);
  if (cmd.json)
    PrintPlayJson(report);
  else
    PrintPlaySummary(cmd, report);
  int status = kExitAccepted;
  if (!ended) {
    std::fprintf(stderr, "zarvent play: %s: no EC_COMPLETE within %lu s (--timeout)\n", name.c_str(),
                 (unsigned long)(msBound / 1000));
    status = kExitTimedOut;
  }
  if (out != nullptr && !WriteDeliveredBytes(out, samples)) {
    std::fprintf(stderr, "zarvent play: writing '%s' failed\n", cmd.out.c_str());
    status = WorseStatus(status, kExitUsage);
  }
  return status;
}

int PlayFile(const std::string& name, const CommandLine& cmd) {
  // Opened before the run, so that an --out that cannot be written costs
  // no run.
  FILE* out = nullptr;
  if (!cmd.out.empty() && (out = _wfopen(WindowsPath(cmd.out).c_str(), L"wb")) == nullptr) {
    ReportFileError(name, cmd.json, "cannot write '" + cmd.out + "'");
    return kExitUsage;
  }
  const DWORD attributes = GetFileAttributesW(WindowsPath(name).c_str());
  int status = kExitAccepted;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ReportFileError(name, cmd.json,
                    attributes == INVALID_FILE_ATTRIBUTES ? "cannot open: No such file or directory"
                                                          : "cannot open: is a directory");
    status = kExitUsage;
  } else {
    status = PlayThrough(name, cmd, out);
  }
  if (out != nullptr && std::fclose(out) != 0) status = WorseStatus(status, kExitUsage);
  return status;
}

}  // namespace

int RunPlay(int argc, char** argv) { return RunForEachFile(kPlayCommand, argc, argv, PlayFile); }

// zarvent play FILE... [--json] [--seek T] [--out FILE] [--timeout S]
// [--progress] on the runtime's graph: File Source (Async) -> Zarvent ->
// Sample Grabber -> Null Renderer, with no reference clock. A seek is made
// while stopped, through the graph's own IMediaSeeking, before the run. The
// output is the native tool's. With --decode OUT.wav, Zarvent's output is
// rendered through the runtime's decoder instead (decode_play.h).
#include <cstdio>
#include <string>
#include <vector>

#include "baseclasses/media_type.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/hresult_name.h"
#include "tools/play_report.h"
#include "tools/progress.h"
#include "tools/stream_report.h"
#include "tools/windows/connection_refusal.h"
#include "tools/windows/decode_play.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/windows/play_output.h"
#include "tools/windows/source_label_report.h"

const CommandInfo kPlayCommand = {"play",
                               "A run of each file through the runtime's graph: File Source (Async) -> Zarvent -> "
                               "Sample Grabber -> Null Renderer; with --decode, Zarvent's output rendered through "
                               "the runtime's decoder.",
                               kOptionJson | kOptionSeek | kOptionOut | kOptionDecode | kOptionTimeout |
                                   kOptionProgress};

namespace {

// Why the filter refused, read through the source that the graph was given.
std::string ConnectionRefusal(PlaybackGraph* pGraph, HRESULT hrConnect, bool* pRefused) {
  CComPtr<IAsyncReader> reader;
  pGraph->SourceReader(&reader);
  return ConnectionRefusal(reader.Get(), hrConnect, pRefused);
}

int PlayThrough(const std::string& name, const CommandLine& cmd, FILE* out) {
  const auto fail = [&](int status, const std::string& what) {
    ReportFileError(name, cmd.json, what);
    return status;
  };
  FilterModule module;
  CComPtr<IBaseFilter> filter;
  const int opened = OpenFilter(name, cmd.json, &module, &filter);
  if (opened != kExitAccepted) return opened;

  PlaybackGraph graph;
  HRESULT hr;
  if (FAILED(hr = graph.Create(filter.Get())))
    return fail(kExitGraphFailed, "the runtime's graph could not be made (" + HresultText(hr) + ")");
  CProgress progress(cmd.progress || StderrIsTerminal());
  progress.Start(name + ": connecting and indexing");
  hr = graph.ConnectFile(WindowsPath(name));
  progress.Stop();
  ReportSourceLabel(name, graph.FileLabel());
  if (FAILED(hr)) {
    bool refused = false;
    const std::string why = ConnectionRefusal(&graph, hr, &refused);
    if (!refused) return fail(kExitGraphFailed, why);
    PrintRefusal(name, cmd.json, why);
    return kExitRefused;
  }
  if (FAILED(hr = graph.ConnectOutput()))
    return fail(kExitGraphFailed, "the output did not connect (" + HresultText(hr) + ")");

  StreamInfo facts = {};
  CComPtr<IAsyncReader> reader;
  if (FAILED(hr = graph.SourceReader(&reader)) || FAILED(hr = ReadStreamFacts(reader.Get(), &facts)) ||
      FAILED(hr = graph.Seeking()->GetDuration(&facts.rtDuration)))
    return fail(kExitGraphFailed, "the stream facts are unavailable (" + HresultText(hr) + ")");
  std::vector<BYTE> format;
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(graph.OutputType(&mt))) {
    format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    FreeMediaType(mt);
  }
  const std::string pastEnd = SeekPastEnd(cmd, facts.rtDuration);
  if (!pastEnd.empty()) return fail(kExitUsage, pastEnd);
  if (cmd.seek && FAILED(hr = graph.SeekTo(cmd.rtSeek)))
    return fail(kExitGraphFailed, "the seek failed (" + HresultText(hr) + ")");

  const DWORD msBound = RunBoundMs(cmd.msTimeout, facts.rtDuration);
  // The bytes go to --out as they arrive, and are not kept: the record of a
  // long stream stays small.
  graph.Recorder().WriteBytesTo(out);
  progress.Start(name + ": playing", [&] { return PlayedStatus(graph.Recorder().LastMediaStop(), facts.rtDuration); });
  const HRESULT hrRun = graph.Run();
  LONG code = 0;
  const HRESULT hrWait = SUCCEEDED(hrRun) ? graph.WaitForCompletion(msBound, &code) : hrRun;
  progress.Stop();
  const HRESULT hrAbort = SUCCEEDED(hrRun) ? graph.ErrorAbort() : S_OK;
  graph.Stop();
  if (FAILED(hrRun)) return fail(kExitGraphFailed, "Run failed (" + HresultText(hrRun) + ")");
  // Another event than EC_COMPLETE ended the wait: the graph stopped the run.
  if (FAILED(hrWait) && hrWait != E_ABORT && hrAbort == S_OK)
    return fail(kExitGraphFailed, Format("the run ended with event 0x%lX instead of EC_COMPLETE", (unsigned long)code));
  const bool ended = hrWait == S_OK;
  const std::vector<RecordedSample> samples = graph.Recorder().Samples();
  const bool written = graph.Recorder().WritesSucceeded();
  graph.Teardown();
  reader.Reset();

  PlayReport report = MakeReport(name, facts, format, samples, ended);
  // EC_ERRORABORT from Zarvent: reading the file failed while it played.
  if (hrAbort != S_OK) {
    report.hrReadError = hrAbort;
    report.rtReadErrorAt = samples.empty() ? 0 : REFERENCE_TIME(samples.back().llMediaStop);
  }
  if (cmd.json)
    PrintPlayJson(report);
  else
    PrintPlaySummary(cmd, report);
  int status = kExitAccepted;
  if (hrAbort != S_OK) {
    PrintReadError(report);
    status = kExitReadError;
  } else if (!ended) {
    std::fprintf(stderr, "zarvent play: %s: no EC_COMPLETE within %lu s (--timeout)\n", name.c_str(),
                 (unsigned long)(msBound / 1000));
    status = kExitTimedOut;
  }
  if (out != nullptr && !written) {
    std::fprintf(stderr, "zarvent play: writing '%s' failed\n", cmd.out.c_str());
    status = WorseStatus(status, kExitUsage);
  }
  return status;
}

int PlayFile(const std::string& name, const CommandLine& cmd) {
  // Opened before the run, so that an --out or --decode that cannot be
  // written costs no run.
  const std::string& written = cmd.decode.empty() ? cmd.out : cmd.decode;
  FILE* out = nullptr;
  if (!written.empty() && (out = _wfopen(WindowsPath(written).c_str(), L"wb")) == nullptr) {
    ReportFileError(name, cmd.json, "cannot write '" + written + "'");
    return kExitUsage;
  }
  int status = CheckInputFile(name, cmd.json);
  if (status == kExitAccepted && !cmd.decode.empty()) {
    status = PlayDecoded(name, cmd, out);
  } else if (status == kExitAccepted) {
    status = PlayThrough(name, cmd, out);
  }
  if (out != nullptr && std::fclose(out) != 0) status = WorseStatus(status, kExitUsage);
  return status;
}

}  // namespace

int RunPlay(int argc, char** argv) { return RunForEachFile(kPlayCommand, argc, argv, PlayFile); }

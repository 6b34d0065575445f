// zarvent play FILE [--json] [--seek T] [--out FILE] on the runtime's graph:
// File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer, with no
// reference clock. A seek is made while stopped, through the graph's own
// IMediaSeeking, before the run. The output is the native tool's.
#include "tools/windows/play_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/windows/graph/harness/paths.h"
#include "tests/windows/graph/harness/playback_graph.h"
#include "tools/commands.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/play_output.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

struct PlayOptions {
  std::string file;
  bool json = false;
  bool seek = false;
  REFERENCE_TIME rtSeek = 0;
  std::string out;
};

const char kUsage[] = "usage: zarvent play FILE [--json] [--seek T] [--out FILE]\n";

bool Fail(const char* fmt, const char* arg) {
  std::fprintf(stderr, "zarvent play: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n%s", kUsage);
  return false;
}

// 100-ns units as an integer, or seconds with the suffix s ("12.5s").
bool ParseTime(const char* text, REFERENCE_TIME* pOut) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  char* end = nullptr;
  errno = 0;
  if (text[n - 1] == 's') {
    const std::string number(text, n - 1);
    const double seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != 0 || errno == ERANGE) return false;
    const double units = seconds * 10000000.0;
    if (!std::isfinite(units) || units >= 9223372036854775808.0 || units < -9223372036854775808.0)
      return false;
    *pOut = REFERENCE_TIME(units);
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (*end != 0 || errno == ERANGE) return false;
  *pOut = v;
  return true;
}

bool ParsePlay(int argc, char** argv, PlayOptions* p) {
  bool haveFile = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool takesValue = std::strcmp(a, "--seek") == 0 || std::strcmp(a, "--out") == 0 ||
                            std::strcmp(a, "--capacity") == 0;
    if (takesValue && i + 1 >= argc) return Fail("%s needs a value", a);
    if (std::strcmp(a, "--json") == 0) {
      p->json = true;
    } else if (std::strcmp(a, "--seek") == 0) {
      if (!ParseTime(argv[++i], &p->rtSeek))
        return Fail("--seek takes 100-ns units or seconds such as 12.5s, not '%s'", argv[i]);
      p->seek = true;
    } else if (std::strcmp(a, "--out") == 0) {
      p->out = argv[++i];
    } else if (std::strcmp(a, "--capacity") == 0) {
      // The runtime's File Source grants the buffers the filter asks for.
      return Fail("%s is native only: the runtime's File Source sizes the buffers", a);
    } else if (a[0] == '-' && a[1] == '-') {
      return Fail("unknown option '%s'", a);
    } else if (!haveFile) {
      p->file = a;
      haveFile = true;
    } else {
      return Fail("one FILE only ('%s' is extra)", a);
    }
  }
  if (!haveFile) return Fail("%s", "no FILE given");
  return true;
}

// Why the filter refused: the probe's own report, read through the source
// that the graph was given.
std::string RefusalReason(PlaybackGraph* pGraph, HRESULT hrConnect) {
  ComPtr<IAsyncReader> reader;
  StreamFacts facts;
  ProbeReport report = {};
  if (SUCCEEDED(pGraph->SourceReader(&reader)) &&
      ReadStreamReference(reader.Get(), &facts, nullptr, &report) == VFW_E_TYPE_NOT_ACCEPTED)
    return ProbeRefusalReason(report);
  char text[80];
  std::snprintf(text, sizeof text, "the connection failed (0x%08lX)", (unsigned long)hrConnect);
  return text;
}

int Play(const PlayOptions& p) {
  const std::wstring path = WindowsPath(p.file);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "zarvent: cannot open '%s'\n", p.file.c_str());
    return kExitUsage;
  }
  FilterModule module;
  ComPtr<IBaseFilter> filter;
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
    PrintRefusal(p.file, p.json, RefusalReason(&graph, hr));
    return kExitRefused;
  }
  hr = graph.ConnectOutput();
  if (FAILED(hr)) {
    std::fprintf(stderr, "zarvent play: the output did not connect (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }

  PlayResult result = {};
  result.file = p.file;
  result.seek = p.seek;
  result.rtSeek = p.rtSeek;
  ComPtr<IAsyncReader> reader;
  if (FAILED(hr = graph.SourceReader(&reader)) ||
      FAILED(hr = ReadStreamReference(reader.Get(), &result.facts, nullptr)) ||
      FAILED(hr = graph.Seeking()->GetDuration(&result.facts.rtDuration))) {
    std::fprintf(stderr, "zarvent play: the stream facts are unavailable (0x%08lX)\n",
                 (unsigned long)hr);
    return kExitRefused;
  }
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(graph.OutputType(&mt))) {
    result.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }

  if (p.seek && FAILED(hr = graph.SeekTo(p.rtSeek))) {
    std::fprintf(stderr, "zarvent play: the seek failed (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }
  hr = graph.Run();
  result.ended = SUCCEEDED(hr) && graph.WaitForCompletion(kRunBoundMs) == S_OK;
  graph.Stop();
  result.samples = graph.Recorder().Samples();
  graph.Release();
  reader.Reset();

  if (p.json)
    PrintPlayJson(result);
  else
    PrintPlaySummary(result);
  int status = kExitAccepted;
  if (!result.ended) {
    std::fprintf(stderr, "zarvent play: no EC_COMPLETE within %u s\n", unsigned(kRunBoundMs / 1000));
    status = kExitRefused;
  }
  if (!p.out.empty() && !WriteDeliveredBytes(p.out, result.samples)) status = kExitUsage;
  return status;
}

}  // namespace

int RunWindowsPlay(int argc, char** argv) {
  PlayOptions p;
  if (!ParsePlay(argc, argv, &p)) return kExitUsage;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kExitUsage;
  const int status = Play(p);
  CoUninitialize();
  return status;
}

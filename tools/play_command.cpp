// zarvent play FILE... [--json] [--seek T] [--capacity N] [--out FILE]
// [--timeout S] [--progress]: runs each file through the filter as a graph
// does (file source -> filter -> the play sink), optionally after a seek
// made while stopped, and reports the output format and every sample
// delivered. The sink writes --out as the samples arrive; nothing here
// keeps the stream's bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "filter/mpeg_audio_parser.h"
#include "baseclasses/com_ptr.h"
#include "platform/linux/file_source.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/filter_chain.h"
#include "tools/hresult_name.h"
#include "tools/play_report.h"
#include "tools/play_sink.h"
#include "tools/progress.h"

const CommandInfo kPlayCommand = {
    "play", "A run of each file through the filter: file source -> Zarvent -> a sink that records the samples.",
    kOptionJson | kOptionSeek | kOptionCapacity | kOptionOut | kOptionTimeout | kOptionProgress};

namespace {

// The file source with --capacity: it grants buffers of that size whatever
// the filter asks, as a source with buffers of its own would.
class CCapacitySource : public CFileSource {
 public:
  static CCapacitySource* Open(const std::string& path, LONG cbBuffer, std::string* pError) {
    CComPtr<CCapacitySource> p;
    p.Attach(WithCreatorReference(new CCapacitySource(cbBuffer)));
    if (p->OpenPath(path, pError)) return p.Detach();
    return nullptr;
  }
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override {
    if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
    ALLOCATOR_PROPERTIES request = *pProps;
    if (m_cbBuffer > 0) request.cbBuffer = m_cbBuffer;
    return CFileSource::RequestAllocator(pPreferred, &request, ppActual);
  }

 private:
  explicit CCapacitySource(LONG cbBuffer) : m_cbBuffer(cbBuffer) {}
  const LONG m_cbBuffer;
};

void PrintSummary(const CommandLine& cmd, const PlayReport& r) {
  std::printf("%s\n", r.file.c_str());
  PrintFormatLine(r.format);
  std::printf("  stream:        %s (%lld x 100 ns)\n", FormatDuration(r.stream.rtDuration).c_str(),
              (long long)r.stream.rtDuration);
  if (cmd.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)cmd.rtSeek);
  PrintSampleCount(r.samples);
  if (!r.samples.empty()) {
    const PlayedSample& a = r.samples.front();
    const PlayedSample& b = r.samples.back();
    const REFERENCE_TIME played = REFERENCE_TIME(uint64_t(b.llMediaStop) - uint64_t(a.llMediaStart));
    std::printf("  duration:      %s (%lld x 100 ns)\n", FormatDuration(played).c_str(), (long long)played);
    PrintFirstAndLast(a, b);
  }
  if (r.hrReadError != S_OK)
    std::printf("  end of stream: no (reading the file failed: %s)\n", HresultText(r.hrReadError).c_str());
  else
    std::printf("  end of stream: %s\n", r.ended ? "yes" : "no (the run did not end in time)");
}

// The largest indexed frame: a buffer smaller than it could never carry it.
LONG LargestFrame(const CMpegAudioStream& stream) {
  LONG largest = 0;
  for (const FrameIndexEntry e : stream.Index())
    if (e.lLength > largest) largest = e.lLength;
  return largest;
}

// Connects, seeks and runs; the exit status, with the report printed.
int PlayThrough(const std::string& name, const CommandLine& cmd, CFilterChain& chain, CFileSource* source,
                CPlaySink* sink) {
  const auto fail = [&](int status, const std::string& what) {
    ReportFileError(name, cmd.json, what);
    return status;
  };
  if (!chain.IsValid()) return fail(kExitGraphFailed, "the filter could not be created");
  CProgress progress(cmd.progress || StderrIsTerminal());
  progress.Start(name + ": connecting and indexing");
  const HRESULT hrSource = chain.ConnectSource(source);
  const CMpegAudioStream& stream = static_cast<CMpegAudioParser*>(chain.Object())->Stream();
  // A long file's index is still being built when its input has connected:
  // the checks of the arguments and the report take the whole of it (the
  // largest frame, the duration).
  if (SUCCEEDED(hrSource)) stream.WaitForIndex();
  progress.Stop();
  if (FAILED(hrSource)) {
    if (stream.LastProbe().verdict != ProbeVerdict::kAccepted) {
      CComPtr<IAsyncReader> reader;
      source->QueryInterface(IID_IAsyncReader, reader.PutVoid());
      return ReportRefusal(name, cmd.json, stream.LastProbe(), reader.Get());
    }
    return fail(kExitGraphFailed, "the input did not connect (" + HresultText(hrSource) + ")");
  }
  const LONG largest = LargestFrame(stream);
  if (cmd.capacity > 0 && cmd.capacity < largest)
    return fail(kExitUsage, "--capacity " + std::to_string(cmd.capacity) + " is below the largest frame (" +
                                std::to_string(largest) + " bytes)");
  HRESULT hr = chain.ConnectSink(sink);
  if (FAILED(hr)) return fail(kExitGraphFailed, "the output did not connect (" + HresultText(hr) + ")");
  const StreamInfo info = stream.GetStreamInfo();
  const std::string pastEnd = SeekPastEnd(cmd, info.rtDuration);
  if (!pastEnd.empty()) return fail(kExitUsage, pastEnd);
  if (cmd.seek && FAILED(hr = chain.SeekTo(cmd.rtSeek)))
    return fail(kExitGraphFailed, "the seek failed (" + HresultText(hr) + ")");

  // The JSON report goes out sample by sample as the run delivers them.
  std::unique_ptr<CPlayJson> json;
  if (cmd.json) {
    json.reset(new CPlayJson(stdout, name, info, sink->ConnectionFormat()));
    sink->SetSampleListener([&json](const PlayedSample& s) { json->Sample(s); });
  }
  const DWORD msBound = RunBoundMs(cmd.msTimeout, info.rtDuration);
  progress.Start(name + ": playing", [&] { return PlayedStatus(sink->PlayedUpTo(), info.rtDuration); });
  const HRESULT hrRun = chain.Run();
  const bool ended = SUCCEEDED(hrRun) && sink->WaitForEndOfStream(msBound);
  progress.Stop();
  chain.Stop();
  sink->SetSampleListener(nullptr);
  if (FAILED(hrRun)) {
    // Samples that came before Run failed are in a report already begun:
    // it is ended, so that stdout stays valid JSON, before the error.
    if (json && json->Begun()) json->End(false);
    return fail(kExitGraphFailed, "Run failed (" + HresultText(hrRun) + ")");
  }
  PlayReport report = {name, info, sink->ConnectionFormat(), sink->Samples(), ended};
  // The filter's record of a read that failed while it played: the run
  // ended, but not at the end of the file.
  const ReadErrorReport readError = stream.LastReadError();
  if (readError.hr != S_OK) {
    report.hrReadError = readError.hr;
    report.rtReadErrorAt = report.samples.empty() ? 0 : REFERENCE_TIME(report.samples.back().llMediaStop);
    report.llReadErrorByte = readError.llPosition;
  }
  if (json)
    json->End(report.ended, report.hrReadError, report.rtReadErrorAt, report.llReadErrorByte);
  else
    PrintSummary(cmd, report);
  if (report.hrReadError != S_OK) {
    PrintReadError(report);
    return kExitReadError;
  }
  if (!ended) {
    std::fprintf(stderr, "zarvent play: %s: the run did not end within %lu s (--timeout)\n", name.c_str(),
                 (unsigned long)(msBound / 1000));
    return kExitTimedOut;
  }
  return kExitAccepted;
}

int PlayFile(const std::string& name, const CommandLine& cmd) {
  std::string error;
  CComPtr<CFileSource> source;
  source.Attach(CCapacitySource::Open(name, cmd.capacity, &error));
  if (!source) {
    ReportFileError(name, cmd.json, "cannot open: " + error);
    return kExitUsage;
  }
  // Opened before the run, so that an --out that cannot be written costs
  // no run.
  FILE* out = nullptr;
  if (!cmd.out.empty() && (out = std::fopen(cmd.out.c_str(), "wb")) == nullptr) {
    ReportFileError(name, cmd.json, "cannot write '" + cmd.out + "': " + std::strerror(errno));
    return kExitUsage;
  }
  CComPtr<CPlaySink> sink;
  sink.Attach(CPlaySink::Create(out));
  int status = kExitAccepted;
  {
    CFilterChain chain(&CMpegAudioParser::CreateInstance);
    status = PlayThrough(name, cmd, chain, source.Get(), sink.Get());
    chain.Teardown();
  }
  if (out != nullptr) {
    // Closed whether or not a write failed.
    const bool bWriteFailed = sink->WriteFailed();
    if (std::fclose(out) != 0 || bWriteFailed) {
      std::fprintf(stderr, "zarvent play: writing '%s' failed\n", cmd.out.c_str());
      status = WorseStatus(status, kExitUsage);
    }
  }
  sink.Reset();
  source.Reset();
  return status;
}

}  // namespace

int RunPlay(int argc, char** argv) { return RunForEachFile(kPlayCommand, argc, argv, PlayFile); }

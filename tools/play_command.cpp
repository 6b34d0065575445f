// zarvent play FILE [--json] [--seek T] [--capacity N] [--out FILE]: runs a
// file through the filter as a graph does (file source -> filter -> the
// play sink), optionally after a seek made while stopped, and reports the
// output format and every sample delivered. The sink writes --out as the
// samples arrive; nothing here keeps the stream's bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/mpeg_audio_parser.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/filter_chain.h"
#include "tools/play_report.h"
#include "tools/play_sink.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

// The file source with --capacity: it grants buffers of that size whatever
// the filter asks, as a source with buffers of its own would.
class CCapacitySource : public CFileSource {
 public:
  static CCapacitySource* Open(const std::string& path, LONG cbBuffer, std::string* pError) {
    auto* p = new CCapacitySource(cbBuffer);
    if (p->OpenPath(path, pError)) return p;
    p->Release();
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

PlayReport MakeReport(const PlayArguments& p, const StreamInfo& info, const CPlaySink& sink, bool ended) {
  return PlayReport{p.file, info, sink.ConnectionFormat(), sink.Samples(), ended};
}

void PrintSummary(const PlayArguments& p, const PlayReport& r) {
  std::printf("%s\n", r.file.c_str());
  PrintFormatLine(r.format);
  std::printf("  stream:        %s (%lld x 100 ns)\n", FormatDuration(r.stream.rtDuration).c_str(),
              (long long)r.stream.rtDuration);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  PrintSampleCount(r.samples);
  if (!r.samples.empty()) {
    const PlayedSample& a = r.samples.front();
    const PlayedSample& b = r.samples.back();
    const REFERENCE_TIME played = REFERENCE_TIME(uint64_t(b.llMediaStop) - uint64_t(a.llMediaStart));
    std::printf("  duration:      %s (%lld x 100 ns)\n", FormatDuration(played).c_str(), (long long)played);
    PrintFirstAndLast(a, b);
  }
  std::printf("  end of stream: %s\n", r.ended ? "yes" : "no (the run did not end in time)");
}

}  // namespace

int RunPlay(int argc, char** argv) {
  PlayArguments p;
  if (!ParsePlayArguments(argc, argv, true, &p)) return kExitUsage;
  std::string error;
  CFileSource* source = CCapacitySource::Open(p.file, p.capacity, &error);
  if (source == nullptr) {
    std::fprintf(stderr, "zarvent: cannot open '%s': %s\n", p.file.c_str(), error.c_str());
    return kExitUsage;
  }
  FILE* out = nullptr;
  if (!p.out.empty() && (out = std::fopen(p.out.c_str(), "wb")) == nullptr) {
    std::fprintf(stderr, "zarvent play: cannot write '%s': %s\n", p.out.c_str(), std::strerror(errno));
    source->Release();
    return kExitUsage;
  }
  CPlaySink* sink = CPlaySink::Create(out);

  CFilterChain chain(&CMpegAudioParser::CreateInstance);
  int status = kExitAccepted;
  if (!chain.IsValid()) {
    std::fprintf(stderr, "zarvent play: the filter could not be created\n");
    status = kExitUsage;
  } else if (FAILED(chain.ConnectSource(source))) {
    const ProbeReport& report = static_cast<CMpegAudioParser*>(chain.Object())->Stream().LastProbe();
    status = ReportRefusal(p.file, p.json, report);
  } else {
    const HRESULT hrSink = chain.ConnectSink(sink);
    const StreamInfo info = static_cast<CMpegAudioParser*>(chain.Object())->Stream().GetStreamInfo();
    HRESULT hrSeek = S_OK;
    if (SUCCEEDED(hrSink) && p.seek) hrSeek = chain.SeekTo(p.rtSeek);
    if (FAILED(hrSink)) {
      std::fprintf(stderr, "zarvent play: the output did not connect (0x%08X)\n", unsigned(hrSink));
      status = kExitRefused;
    } else if (FAILED(hrSeek)) {
      std::fprintf(stderr, "zarvent play: the seek failed (0x%08X)\n", unsigned(hrSeek));
      status = kExitRefused;
    } else {
      const HRESULT hrRun = chain.Run();
      const bool ended = SUCCEEDED(hrRun) && sink->WaitForEndOfStream(kRunBoundMs);
      chain.Stop();
      const PlayReport report = MakeReport(p, info, *sink, ended);
      if (p.json)
        PrintPlayJson(report);
      else
        PrintSummary(p, report);
      if (FAILED(hrRun)) {
        std::fprintf(stderr, "zarvent play: the run failed (0x%08X)\n", unsigned(hrRun));
        status = kExitRefused;
      } else if (!ended) {
        std::fprintf(stderr, "zarvent play: no end of stream within %u s\n", unsigned(kRunBoundMs / 1000));
        status = kExitRefused;
      }
    }
  }
  chain.Teardown();
  if (out != nullptr && (sink->WriteFailed() | (std::fclose(out) != 0))) {
    std::fprintf(stderr, "zarvent play: writing '%s' failed\n", p.out.c_str());
    status = kExitUsage;
  }
  sink->Release();
  source->Release();
  return status;
}

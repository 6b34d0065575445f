#include "tools/windows/decode_play.h"

#include <cstdio>
#include <string>

#include "tests/windows/graph/harness/decode_graph.h"
#include "tests/windows/graph/harness/graph_listing.h"
#include "tests/windows/graph/harness/paths.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/windows/decode_setup.h"
#include "tools/windows/wave_file.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

struct Decoded {
  std::string decoder;     // the filter between Zarvent and the sink
  std::string decoderClsid;
  size_t inputFormatBytes;  // Zarvent's output type: 19 or 30
  WAVEFORMATEX pcm;
  size_t pcmBytes;
  bool ended;
};

// The filter that Zarvent's output pin is connected to.
void FindDecoder(IGraphBuilder* pGraph, Decoded* d) {
  std::vector<ListedFilter> filters;
  if (FAILED(ListGraph(pGraph, &filters))) return;
  const ListedFilter* zarvent = FindListedFilter(filters, kClsidZarvent);
  const ListedPin* out = zarvent ? ConnectedOutput(*zarvent) : nullptr;
  if (out == nullptr) return;
  d->inputFormatBytes = out->type.format.size();
  for (const ListedFilter& f : filters)
    if (f.name == out->peerFilter) {
      d->decoder = Utf8(f.name);
      d->decoderClsid = GuidText(f.clsid);
    }
}

void PrintDecoded(const PlayArguments& p, const Decoded& d) {
  const unsigned frameBytes = d.pcm.nBlockAlign ? d.pcm.nBlockAlign : 1;
  if (p.json) {
    std::printf("{\"file\": %s, \"decoder\": {\"name\": %s, \"clsid\": \"%s\"}, \"input_format_bytes\": %u, "
                "\"pcm\": {\"sample_rate\": %lu, \"channels\": %u, \"bits\": %u, \"bytes\": %zu, \"samples\": %zu}, "
                "\"out\": %s, \"ended\": %s}\n",
                JsonString(p.file).c_str(), JsonString(d.decoder).c_str(), d.decoderClsid.c_str(),
                unsigned(d.inputFormatBytes), (unsigned long)d.pcm.nSamplesPerSec, d.pcm.nChannels,
                d.pcm.wBitsPerSample, d.pcmBytes, d.pcmBytes / frameBytes, JsonString(p.decode).c_str(),
                d.ended ? "true" : "false");
    return;
  }
  std::printf("%s\n", p.file.c_str());
  std::printf("  graph:         File Source (Async) -> Zarvent -> %s -> PCM Sink\n", d.decoder.c_str());
  std::printf("  decoder:       %s %s, Zarvent's %u-byte format record\n", d.decoder.c_str(),
              d.decoderClsid.c_str(), unsigned(d.inputFormatBytes));
  std::printf("  pcm:           %lu Hz, %u channel(s), %u bits\n", (unsigned long)d.pcm.nSamplesPerSec,
              d.pcm.nChannels, d.pcm.wBitsPerSample);
  std::printf("  decoded:       %zu samples, %zu bytes\n", d.pcmBytes / frameBytes, d.pcmBytes);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  std::printf("  written:       %s\n", p.decode.c_str());
  std::printf("  end of stream: %s\n", d.ended ? "yes" : "no (the run did not end in time)");
}

}  // namespace

int PlayDecoded(const PlayArguments& p) {
  FilterModule module;
  DecodeGraph graph;
  const int ready = SetUpDecodeGraph("play", p.file, p.json, &module, &graph);
  if (ready != kExitAccepted) return ready;
  HRESULT hr;
  if (FAILED(hr = graph.Render())) {
    std::fprintf(stderr, "zarvent play: no decoder of the runtime takes the output (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }
  Decoded d = {};
  FindDecoder(graph.Graph(), &d);
  if (p.seek && FAILED(hr = graph.SeekTo(p.rtSeek))) {
    std::fprintf(stderr, "zarvent play: the seek failed (0x%08lX)\n", (unsigned long)hr);
    return kExitRefused;
  }
  d.ended = SUCCEEDED(graph.RunToEnd(kRunBoundMs));
  graph.Stop();
  d.pcm = graph.Sink()->Format();
  const std::vector<BYTE> pcm = graph.Sink()->Pcm();
  d.pcmBytes = pcm.size();
  graph.Release();

  PrintDecoded(p, d);
  int status = kExitAccepted;
  if (!d.ended) {
    std::fprintf(stderr, "zarvent play: no end of stream within %u s\n", unsigned(kRunBoundMs / 1000));
    status = kExitRefused;
  }
  if (!WriteWaveFile(p.decode, d.pcm, pcm)) {
    std::fprintf(stderr, "zarvent play: cannot write '%s'\n", p.decode.c_str());
    status = kExitUsage;
  }
  return status;
}

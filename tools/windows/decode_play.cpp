/*
 * Decodes one file to PCM through a DirectShow graph, writes it as a WAV file and reports the
 * result. The order matters: rendering connects the sink, which fixes the PCM format; the seek and
 * the start of the WAV file come next; then the graph runs, is stopped, has its totals read and is
 * torn down. Failures up to the run end the command at once with their own status. A timeout or a
 * failed write is noted after the report, and the worse status is returned.
 */
#include "tools/windows/decode_play.h"

#include <cstdio>
#include <string>

#include "tools/windows/graph/decode_graph.h"
#include "tools/windows/graph/graph_listing.h"
#include "tools/windows/graph/paths.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/hresult_name.h"
#include "tools/json.h"
#include "tools/play_report.h"
#include "tools/progress.h"
#include "tools/windows/decode_setup.h"
#include "tools/windows/wave_file.h"

namespace {

// Filled in two stages: FindDecoder sets the decoder's names and the format size before the run,
// and PlayDecoded sets the PCM format, byte count and ended. It starts out zeroed, so a failed
// lookup shows as empty names and a size of 0.
struct Decoded {
  std::string decoder;     // the filter between Zarvent and the sink
  std::string decoderClsid;
  size_t inputFormatBytes;  // Zarvent's output type: 19 or 30
  WAVEFORMATEX pcm;
  unsigned long long pcmBytes;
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
  // The listed pin knows its peer's filter by name alone, so the name is the key here. A filter
  // graph keeps the names of its filters distinct.
  for (const ListedFilter& f : filters)
    if (f.name == out->peerFilter) {
      d->decoder = Utf8(f.name);
      d->decoderClsid = GuidText(f.clsid);
    }
}

void PrintDecoded(const std::string& file, const CommandLine& p, const Decoded& d) {
  // A sample here spans all channels. 16-bit stereo has a block of 4 bytes, so 176400 bytes are
  // 44100 samples. A block size of 0 is replaced by 1 to avoid dividing by zero.
  const unsigned frameBytes = d.pcm.nBlockAlign ? d.pcm.nBlockAlign : 1;
  if (p.json) {
    CJsonWriter json(stdout);
    json.BeginObject();
    json.String("file", file);
    json.Key("decoder");
    json.BeginObject();
    json.String("name", d.decoder);
    json.String("clsid", d.decoderClsid);
    json.EndObject();
    json.Integer("input_format_bytes", (long long)unsigned(d.inputFormatBytes));
    json.Key("pcm");
    json.BeginObject();
    json.Integer("sample_rate", (long long)(unsigned long)d.pcm.nSamplesPerSec);
    json.Integer("channels", d.pcm.nChannels);
    json.Integer("bits", d.pcm.wBitsPerSample);
    json.Integer("bytes", (long long)d.pcmBytes);
    json.Integer("samples", (long long)(d.pcmBytes / frameBytes));
    json.EndObject();
    json.String("out", p.decode);
    json.Bool("ended", d.ended);
    json.EndObject();
    return;
  }
  std::printf("%s\n", file.c_str());
  std::printf("  graph:         File Source (Async) -> Zarvent -> %s -> PCM Sink\n", d.decoder.c_str());
  std::printf("  decoder:       %s %s, Zarvent's %u-byte format record\n", d.decoder.c_str(),
              d.decoderClsid.c_str(), unsigned(d.inputFormatBytes));
  std::printf("  pcm:           %lu Hz, %u channel(s), %u bits\n", (unsigned long)d.pcm.nSamplesPerSec,
              d.pcm.nChannels, d.pcm.wBitsPerSample);
  std::printf("  decoded:       %llu samples, %llu bytes\n", d.pcmBytes / frameBytes, d.pcmBytes);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  std::printf("  written:       %s\n", p.decode.c_str());
  std::printf("  end of stream: %s\n", d.ended ? "yes" : "no (the run did not end in time)");
}

}  // namespace

int PlayDecoded(const std::string& file, const CommandLine& cmd, FILE* wav) {
  const auto fail = [&](int status, const std::string& what) {
    ReportFileError(file, cmd.json, what);
    return status;
  };
  // Declared before the graph so that it is destroyed after it: the filter held by the graph runs
  // code from this module.
  FilterModule module;
  DecodeGraph graph;
  const int ready = SetUpDecodeGraph(file, cmd.json, &module, &graph);
  if (ready != kExitAccepted) return ready;
  HRESULT hr;
  if (FAILED(hr = graph.Render()))
    return fail(kExitGraphFailed, "no decoder of the runtime takes the output (" + HresultText(hr) + ")");
  Decoded d = {};
  FindDecoder(graph.Graph(), &d);
  // Stays 0 when the duration cannot be had. The seek check, the time limit and the progress
  // display all work from this one value.
  REFERENCE_TIME rtDuration = 0;
  graph.Seeking()->GetDuration(&rtDuration);
  const std::string pastEnd = SeekPastEnd(cmd, rtDuration);
  if (!pastEnd.empty()) return fail(kExitUsage, pastEnd);
  // A seek travels from the sink through the decoder to the parser, so it can come only after
  // Render has connected them.
  if (cmd.seek && FAILED(hr = graph.SeekTo(cmd.rtSeek)))
    return fail(kExitGraphFailed, "the seek failed (" + HresultText(hr) + ")");
  // The PCM goes to the WAV file as it arrives: a long stream costs no memory.
  d.pcm = graph.Sink()->Format();
  if (!BeginWaveFile(wav, d.pcm)) return fail(kExitUsage, "writing '" + cmd.decode + "' failed");
  // Must be set before the run starts, or the first samples would have no file to go to.
  graph.Sink()->WritePcmTo(wav);
  const DWORD msBound = RunBoundMs(cmd.msTimeout, rtDuration);
  CProgress progress(cmd.progress || StderrIsTerminal());
  // The PCM's length in media time, against the stream's (from the seek on,
  // the decoded part starts there).
  const REFERENCE_TIME rtFrom = cmd.seek ? cmd.rtSeek : 0;
  const unsigned long long bytesPerSecond = d.pcm.nAvgBytesPerSec > 0 ? d.pcm.nAvgBytesPerSec : 1;
  progress.Start(file + ": decoding", [&] {
    // At 176400 bytes per second, 352800 bytes give 20000000 units, or 2 seconds, added to the
    // seek position. Multiplying before dividing keeps the fraction of a second.
    return PlayedStatus(rtFrom + LONGLONG(graph.Sink()->PcmBytes() * 10000000ull / bytesPerSecond), rtDuration);
  });
  hr = graph.RunToEnd(msBound);
  // The progress callback reads the graph's sink, so it has to end before Teardown lets go of the
  // sink.
  progress.Stop();
  graph.Stop();
  // E_ABORT is let through: it stands for a run that reached its time limit, and what was decoded
  // by then is still reported and its WAV file finished.
  if (FAILED(hr) && hr != E_ABORT) return fail(kExitGraphFailed, "Run failed (" + HresultText(hr) + ")");
  d.ended = hr == S_OK;
  // Read after Stop, when no more samples arrive, and before Teardown, which releases the sink.
  d.pcmBytes = graph.Sink()->PcmBytes();
  const bool written = graph.Sink()->WritesSucceeded();
  graph.Teardown();

  PrintDecoded(file, cmd, d);
  int status = kExitAccepted;
  if (!d.ended) {
    std::fprintf(stderr, "zarvent play: %s: no end of stream within %lu s (--timeout)\n", file.c_str(),
                 (unsigned long)(msBound / 1000));
    status = kExitTimedOut;
  }
  // The size fields of a WAV file are 32 bits wide. A longer stream skips FinishWaveFile
  // altogether, and WorseStatus keeps an earlier timeout from being lost or from hiding this
  // failure.
  if (d.pcmBytes > kMaxWavePcmBytes) {
    std::fprintf(stderr, "zarvent play: %llu bytes of PCM are more than a WAV file holds (4 GiB)\n", d.pcmBytes);
    status = WorseStatus(status, kExitUsage);
  } else if (!written || !FinishWaveFile(wav, d.pcmBytes)) {
    std::fprintf(stderr, "zarvent play: writing '%s' failed\n", cmd.decode.c_str());
    status = WorseStatus(status, kExitUsage);
  }
  return status;
}

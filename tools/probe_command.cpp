// zarvent probe FILE... [--json]: is each stream accepted, and what are its facts.
#include <cstdio>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"
#include "tools/stream_report.h"

const CommandInfo kProbeCommand = {"probe", "Whether each stream is accepted, and its facts.", kOptionJson};

namespace {

int ProbeFile(const std::string& name, const CommandLine& cmd) {
  const bool json = cmd.json;
  CFileStream file;
  if (!OpenOrReport(name, json, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(name, json, file.Stream().LastProbe());

  const StreamInfo& info = file.Stream().GetStreamInfo();
  if (json) {
    CJsonWriter out(stdout);
    out.BeginObject();
    out.Key("file");
    out.String(name);
    out.Key("accepted");
    out.Bool(true);
    out.Key("stream");
    WriteStreamFacts(out, info, StreamFactsDetail::kProbe);
    out.EndObject();
    return kExitAccepted;
  }
  // The bit rate as the first header names it (the stream facts keep none).
  BYTE header[4] = {};
  file.Reader()->SyncRead(info.llDataStart, 4, header);
  const FrameHeader h = MakeFrameHeader(header);
  std::printf("%s: accepted\n", name.c_str());
  std::printf("  first frame:  byte %lld (%s Layer III, lsf %ld, %ld kbit/s)\n", (long long)info.llDataStart,
              MpegVersionName(info), long(info.bLowSamplingFreq), long(HeaderBitRate(h)));
  std::printf("  sample rate:  %ld Hz\n", long(info.nSampleRate));
  std::printf("  channels:     %ld\n", long(info.nChannelCount));
  std::printf("  data ends at: byte %lld%s\n", (long long)info.llDataEnd,
              info.llDataEnd < file.Size() ? " (an ID3v1 trailer follows)" : "");
  return kExitAccepted;
}

}  // namespace

int RunProbe(int argc, char** argv) { return RunForEachFile(kProbeCommand, argc, argv, ProbeFile); }

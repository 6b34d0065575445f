// zarvent probe FILE [--json]: is the stream accepted, and what are its facts.
#include <cstdio>

#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"
#include "tools/stream_report.h"

int RunProbe(int argc, char** argv) {
  CommandLine cmd;
  if (!ParseCommandLine(argc, argv, "probe", false, &cmd)) return kExitUsage;
  CFileStream file;
  if (!OpenOrReport(cmd, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(cmd.file, cmd.json, file.Stream().LastProbe());

  const StreamInfo& info = file.Stream().GetStreamInfo();
  if (cmd.json) {
    std::printf("{\"file\": %s, \"accepted\": true, \"stream\": %s}\n", JsonString(cmd.file).c_str(),
                StreamFactsJson(info, false).c_str());
    return kExitAccepted;
  }
  // The version as the first header names it (the stream facts keep only lsf).
  BYTE header[4] = {};
  file.Reader()->SyncRead(info.llDataStart, 4, header);
  const FrameHeader h = MakeFrameHeader(header);
  const char* version = HeaderLsf(h) == 0 ? "MPEG-1" : HeaderIsMpeg25(h) ? "MPEG-2.5" : "MPEG-2";
  std::printf("%s: accepted\n", cmd.file.c_str());
  std::printf("  first frame:  byte %lld (%s Layer III, lsf %ld, %ld kbit/s)\n", (long long)info.llDataStart,
              version, long(info.bLowSamplingFreq), long(HeaderBitRate(h)));
  std::printf("  sample rate:  %ld Hz\n", long(info.nSampleRate));
  std::printf("  channels:     %ld\n", long(info.nChannelCount));
  std::printf("  data ends at: byte %lld%s\n", (long long)info.llDataEnd,
              info.llDataEnd < file.Size() ? " (an ID3v1 trailer follows)" : "");
  return kExitAccepted;
}

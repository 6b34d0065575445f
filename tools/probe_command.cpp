// zarvent probe FILE [--json]: is the stream accepted, and what are its facts.
#include <cstdio>

#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"

int RunProbe(int argc, char** argv) {
  CommandLine cmd;
  if (!ParseCommandLine(argc, argv, "probe", false, &cmd)) return kExitUsage;
  CFileStream file;
  if (!OpenOrReport(cmd, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(cmd, file.Stream().LastProbe());

  const StreamInfo& info = file.Stream().GetStreamInfo();
  if (cmd.json) {
    std::printf("{\"file\": %s, \"accepted\": true, \"stream\": %s}\n", JsonString(cmd.file).c_str(),
                StreamFactsJson(info, false).c_str());
    return kExitAccepted;
  }
  static const char* const kVersions[] = {"MPEG-1", "MPEG-2 or MPEG-2.5"};
  std::printf("%s: accepted\n", cmd.file.c_str());
  std::printf("  first frame:  byte %lld (%s Layer III, lsf %ld)\n", (long long)info.llDataStart,
              kVersions[info.bLowSamplingFreq ? 1 : 0], long(info.bLowSamplingFreq));
  std::printf("  sample rate:  %ld Hz\n", long(info.nSampleRate));
  std::printf("  channels:     %ld\n", long(info.nChannelCount));
  std::printf("  data ends at: byte %lld%s\n", (long long)info.llDataEnd,
              info.llDataEnd < file.Size() ? " (an ID3v1 trailer follows)" : "");
  return kExitAccepted;
}

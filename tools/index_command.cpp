// zarvent index FILE [--json] [--frames]: the frame index of the stream.
#include <cstdio>
#include <string>

#include "parser/read_ahead.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"
#include "tools/stream_report.h"

namespace {

void PrintJson(const CommandLine& cmd, CFileStream& file) {
  const CMpegAudioStream& s = file.Stream();
  std::string out = "{\"file\": " + JsonString(cmd.file) + ", \"accepted\": true, \"stream\": " +
                    StreamFactsJson(s.GetStreamInfo(), true) + ", \"frames\": [";
  char buf[96];
  for (const FrameIndexEntry* e = s.IndexHead(); e != nullptr; e = e->pNext) {
    std::snprintf(buf, sizeof(buf), "%s[%lld, %ld, %lld]", e == s.IndexHead() ? "" : ", ",
                  (long long)e->llPosition, long(e->lLength), (long long)e->rtEndTime);
    out += buf;
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

void PrintSummary(const CommandLine& cmd, CFileStream& file) {
  const CMpegAudioStream& s = file.Stream();
  const StreamInfo& info = s.GetStreamInfo();
  long long frames = 0, bytes = 0;
  LONG minRate = 0, maxRate = 0;
  // The index keeps no bit rate: read it from the frames' headers again,
  // ahead in blocks as the scan reads them.
  CReadAhead headers(file.Reader(), info.llDataEnd, TRUE);
  for (const FrameIndexEntry* e = s.IndexHead(); e != nullptr; e = e->pNext) {
    ++frames;
    bytes += e->lLength;
    BYTE header[4];
    if (headers.Read(e->llPosition, 4, header) != S_OK) continue;
    const LONG rate = HeaderBitRate(MakeFrameHeader(header));
    if (minRate == 0 || rate < minRate) minRate = rate;
    if (rate > maxRate) maxRate = rate;
  }
  std::printf("%s\n", cmd.file.c_str());
  std::printf("  frames:        %lld\n", frames);
  std::printf("  duration:      %s (%lld x 100 ns)\n", FormatDuration(info.rtDuration).c_str(),
              (long long)info.rtDuration);
  if (frames > 0)
    std::printf("  bytes indexed: %lld (bytes %lld to %lld)\n", bytes, (long long)s.IndexHead()->llPosition,
                (long long)s.IndexHead()->llPosition + bytes);
  else
    std::printf("  bytes indexed: 0\n");
  if (maxRate == 0)
    std::printf("  bit rate:      -\n");
  else if (minRate == maxRate)
    std::printf("  bit rate:      %ld kbit/s\n", long(minRate));
  else
    std::printf("  bit rate:      %ld to %ld kbit/s\n", long(minRate), long(maxRate));
  if (!cmd.frames) return;
  std::printf("\n  %8s %12s %6s %14s %14s\n", "frame", "position", "length", "end (100 ns)", "end");
  long long n = 0;
  for (const FrameIndexEntry* e = s.IndexHead(); e != nullptr; e = e->pNext)
    std::printf("  %8lld %12lld %6ld %14lld %14s\n", ++n, (long long)e->llPosition, long(e->lLength),
                (long long)e->rtEndTime, FormatDuration(e->rtEndTime).c_str());
}

}  // namespace

int RunIndex(int argc, char** argv) {
  CommandLine cmd;
  if (!ParseCommandLine(argc, argv, "index", true, &cmd)) return kExitUsage;
  CFileStream file;
  if (!OpenOrReport(cmd, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(cmd.file, cmd.json, file.Stream().LastProbe());
  file.Stream().EnsureFrameIndex();
  if (cmd.json)
    PrintJson(cmd, file);
  else
    PrintSummary(cmd, file);
  return kExitAccepted;
}

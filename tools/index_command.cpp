// zarvent index FILE... [--json] [--frames]: the frame index of each stream.
// Everything shown comes from the index itself: no frame is read again.
#include <cstdio>
#include <string>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/header_frame_report.h"
#include "tools/json.h"
#include "tools/stream_report.h"

// The option mask holds the two switches IndexFile acts on, as cmd.json and cmd.frames.
const CommandInfo kIndexCommand = {"index", "The frame index of each stream: frames, duration, bit rates, its end.",
                                kOptionJson | kOptionFrames};

namespace {

// Written entry by entry as the index is walked: a ten-hour index is a
// hundred megabytes of text. The frame table (about 3 MB for an hour) only
// when asked for with --frames.
void PrintJson(const std::string& name, bool frames, CFileStream& file, const IndexFacts& facts) {
  const CMpegAudioStream& s = file.Stream();
  CJsonWriter out(stdout);
  // This leaves the report's object open for the keys below, so both ways out of the function have
  // to close it.
  BeginAcceptedReport(out, name, s.GetStreamInfo(), StreamFactsDetail::kWithDuration, &facts);
  out.Key("header_frame");
  WriteHeaderFrame(out, s);
  out.Key("gaps");
  WriteGaps(out, s);
  if (!frames) {
    out.EndObject();
    return;
  }
  out.Key("frames");
  out.BeginArray();
  // One row per frame without keys: position, length in bytes, end time in 100 ns units. Programs
  // reading it depend on that order. The start time is not stored; it is the end time of the row
  // before.
  for (const FrameIndexEntry e : s.Index()) {
    out.BeginArray();
    out.Integer(e.llPosition);
    out.Integer(e.lLength);
    out.Integer(e.rtEndTime);
    out.EndArray();
  }
  out.EndArray();
  out.EndObject();
}

void PrintSummary(const std::string& name, bool frames, CFileStream& file, const IndexFacts& f) {
  const CMpegAudioStream& s = file.Stream();
  const StreamInfo& info = s.GetStreamInfo();
  std::printf("%s\n", name.c_str());
  // The labels typed out here are padded by hand to the 15 columns passed to PrintDurations and
  // PrintHeaderFrame; change them together or the values no longer line up.
  std::printf("  frames:        %lld\n", f.frames);
  PrintDurations(info, f, 15);
  // Without frames there is no first position to show, so the byte range is left out.
  if (f.frames > 0)
    std::printf("  bytes indexed: %lld (bytes %lld to %lld)\n", f.bytes, (long long)f.llFirst,
                (long long)f.llCovered);
  else
    std::printf("  bytes indexed: 0\n");
  // A highest rate of 0 means no frame gave a rate. Equal ends of the range print as one figure;
  // only a real range gets the mean, which is taken over the whole duration.
  if (f.maxRate == 0)
    std::printf("  bit rate:      -\n");
  else if (f.minRate == f.maxRate)
    std::printf("  bit rate:      %ld kbit/s\n", long(f.minRate));
  else
    std::printf("  bit rate:      %ld to %ld kbit/s (mean %.1f)\n", long(f.minRate), long(f.maxRate), f.meanRate);
  std::printf("  gaps:          %s\n", GapsText(f).c_str());
  PrintGapPositions(s, "                 ");
  std::printf("  index ends:    %s at byte %lld\n", f.end.reason, (long long)f.end.llPosition);
  PrintHeaderFrame(s, 15);
  if (f.end.llUnindexed > 0)
    std::printf("  warning:       %lld bytes of frame data after byte %lld are not indexed (%s)\n",
                (long long)f.end.llUnindexed, (long long)f.end.llPosition, f.end.reason);
  if (!frames) return;
  std::printf("\n  %8s %12s %6s %14s %14s\n", "frame", "position", "length", "end (100 ns)", "end");
  // Counted up before printing, so the table numbers frames from 1.
  long long n = 0;
  for (const FrameIndexEntry e : s.Index())
    std::printf("  %8lld %12lld %6ld %14lld %14s\n", ++n, (long long)e.llPosition, long(e.lLength),
                (long long)e.rtEndTime, FormatDuration(e.rtEndTime).c_str());
}

int IndexFile(const std::string& name, const CommandLine& cmd) {
  CFileStream file;
  // The steps depend on each other: Open creates the stream, Accept makes the check whose probe
  // result explains a refusal, and only an accepted stream is indexed.
  if (!OpenOrReport(name, cmd.json, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(name, cmd.json, file.Stream().LastProbe(), file.Reader());
  // SummariseIndex only walks entries that are already there, so the index has to be built before
  // it.
  file.Stream().EnsureFrameIndex();
  const IndexFacts facts = SummariseIndex(file.Stream(), file.Size());
  if (cmd.json)
    PrintJson(name, cmd.frames, file, facts);
  else
    PrintSummary(name, cmd.frames, file, facts);
  // Repeated on stderr so that it is seen with --json too, where stdout carries only the report.
  // PrintJson's writer has been destroyed and flushed by then. The exit status stays accepted: an
  // index that stops early is a finding, not a failure of this command.
  if (facts.end.llUnindexed > 0)
    std::fprintf(stderr, "zarvent index: %s: %s at byte %lld, %lld bytes not indexed\n", name.c_str(),
                 facts.end.reason, (long long)facts.end.llPosition, (long long)facts.end.llUnindexed);
  return kExitAccepted;
}

}  // namespace

int RunIndex(int argc, char** argv) { return RunForEachFile(kIndexCommand, argc, argv, IndexFile); }

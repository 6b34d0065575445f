// zarvent probe FILE... [--json]: is each stream accepted, and what are its facts.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "parser/free_format.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/header_frame_report.h"
#include "tools/file_tags.h"
#include "tools/json.h"
#include "tools/stream_report.h"

// Checks files one at a time and prints what the parser found, as a JSON object or as text lines.
// ProbeFile opens the file, has the stream accepted, builds the frame index and reads the tags,
// and each failure returns its own exit status before the report starts. Both output forms are
// then filled from the same stream facts, index summary and tags, so a fact added to one usually
// belongs in the other too.
const CommandInfo kProbeCommand = {"probe", "Whether each stream is accepted, and its facts.", kOptionJson};

namespace {

// " (an ID3v1 trailer follows)", " (an APEv2 tag and an ID3v1 trailer
// follow)": what closes the file after its frames, in file order.
std::string TrailingTagsText(const TrailingTags& t) {
  // A negative offset marks a tag that was not found. With llApeItems 5000, llId3v1 5200 and the
  // other two at -1, the result is " (an APEv2 tag and an ID3v1 trailer follow)".
  struct Named {
    LONGLONG llAt;
    const char* name;
  };
  Named found[] = {{t.llId3v2Appended, "an appended ID3v2 tag"},
                   {t.llLyrics3, "a Lyrics3v2 block"},
                   {t.llApeItems, "an APEv2 tag"},
                   {t.llId3v1, "an ID3v1 trailer"}};
  // Absent tags sort to the front, where the loop skips them; the rest come out in file order
  // whatever their order in the table.
  std::sort(std::begin(found), std::end(found), [](const Named& a, const Named& b) { return a.llAt < b.llAt; });
  std::string names;
  int count = 0;
  for (const Named& n : found) {
    if (n.llAt < 0) continue;
    if (count > 0) names += " and ";
    names += n.name;
    ++count;
  }
  // Empty when nothing trails, so the caller can append the result as it is; the verb agrees with
  // the count.
  if (count == 0) return std::string();
  return " (" + names + (count == 1 ? " follows)" : " follow)");
}

int ProbeFile(const std::string& name, const CommandLine& cmd) {
  const bool json = cmd.json;
  CFileStream file;
  if (!OpenOrReport(name, json, &file)) return kExitUsage;
  if (!file.Accept()) return ReportRefusal(name, json, file.Stream().LastProbe(), file.Reader());

  // The gaps come from the index: the probe alone cannot know them.
  file.Stream().EnsureFrameIndex();
  const StreamInfo& info = file.Stream().GetStreamInfo();
  CTagSet tags;
  std::string tagError;
  // Read before anything is printed, so a failure here yields the error alone and not the start of
  // an accepted report.
  if (!TagsOfFile(name, &file, &tags, &tagError)) {
    ReportFileError(name, json, tagError);
    return kExitGraphFailed;
  }
  const IndexFacts facts = SummariseIndex(file.Stream(), file.Size());
  // The bit rate as the first header names it (the stream facts keep none).
  BYTE header[4] = {};
  file.Reader()->SyncRead(info.llDataStart, 4, header);
  const FrameHeader h = MakeFrameHeader(header);
  const LONG freeFormatSize = file.Stream().FreeFormatSize();
  // The 0 is a placeholder: the rate is used only where freeFormatSize is above 0.
  const double freeFormatRate =
      freeFormatSize > 0 ? FreeFormatBitRate(freeFormatSize, info.nSampleRate, info.bLowSamplingFreq) : 0;
  if (json) {
    CJsonWriter out(stdout);
    // Leaves the top-level object open: the keys below become its members, and the last EndObject
    // before the return closes it.
    BeginAcceptedReport(out, name, info, StreamFactsDetail::kWithDuration, &facts);
    out.Key("first_frame");
    out.BeginObject();
    out.Integer("position", info.llDataStart);
    // A free-format header names no bit rate: the frame size gives it.
    if (freeFormatSize > 0)
      out.Double("bit_rate", freeFormatRate, 1);
    else
      out.Integer("bit_rate", HeaderBitRate(h));
    // Always present, null for an ordinary stream, so a consumer can test the value instead of
    // looking for the key.
    out.Key("free_format");
    if (freeFormatSize > 0) {
      out.BeginObject();
      out.Integer("frame_size", freeFormatSize);
      out.Double("bit_rate", freeFormatRate, 1);
      out.EndObject();
    } else {
      out.Null();
    }
    out.EndObject();
    out.Key("header_frame");
    WriteHeaderFrame(out, file.Stream());
    out.Key("gaps");
    WriteGaps(out, file.Stream());
    out.Key("tags");
    WriteTags(out, tags);
    out.EndObject();
    return kExitAccepted;
  }
  const std::string rate =
      freeFormatSize > 0
          ? Format("free format: %ld-byte frames, %.1f kbit/s", long(freeFormatSize), freeFormatRate)
          : Format("%ld kbit/s", long(HeaderBitRate(h)));
  std::printf("%s: accepted\n", name.c_str());
  std::printf("  first frame:  byte %lld (%s Layer III, lsf %ld, %s)\n", (long long)info.llDataStart,
              MpegVersionName(info), long(info.bLowSamplingFreq), rate.c_str());
  std::printf("  sample rate:  %ld Hz\n", long(info.nSampleRate));
  PrintDurations(info, facts, 14);
  std::printf("  channels:     %ld\n", long(info.nChannelCount));
  std::printf("  data ends at: byte %lld%s\n", (long long)info.llDataEnd,
              TrailingTagsText(file.Stream().TrailingTagsFound()).c_str());
  std::printf("  gaps:         %s\n", GapsText(facts).c_str());
  // Sixteen spaces, the column where the values above begin, so the positions line up under the
  // gaps text.
  PrintGapPositions(file.Stream(), "                ");
  PrintHeaderFrame(file.Stream(), 14);
  PrintTags(tags);
  return kExitAccepted;
}

}  // namespace

int RunProbe(int argc, char** argv) { return RunForEachFile(kProbeCommand, argc, argv, ProbeFile); }

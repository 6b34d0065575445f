#include "tools/check_verdict.h"

#include "parser/header_frame.h"
#include "tools/bytes_at.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/index_summary.h"
#include "tools/stream_report.h"

namespace {

struct ProblemWords {
  ProblemKind kind;
  const char* name;   // the JSON's
  const char* words;  // the text's, before the position
};

const ProblemWords kProblems[] = {
    {ProblemKind::kGap, "gap", "gap"},
    {ProblemKind::kJoinedStream, "joined_stream", "another stream joined on"},
    {ProblemKind::kCutFrame, "cut_frame", "last frame cut"},
    {ProblemKind::kTrailingBytes, "trailing_bytes", "bytes after the last frame"},
    {ProblemKind::kReadFailed, "read_failed", "read failed"},
    {ProblemKind::kHeaderDisagrees, "header_disagrees", "header frame disagrees with the scan"},
    {ProblemKind::kNotMp3, "not_mp3", "not MP3"},
};

const ProblemWords& TextOf(ProblemKind kind) {
  for (const ProblemWords& p : kProblems)
    if (p.kind == kind) return p;
  return kProblems[0];
}

std::string FillerOf(const BytesFound& found) {
  switch (found.kind) {
    case BytesKind::kTag: return found.name;
    case BytesKind::kTagAndJunk: return found.name + " and junk";
    case BytesKind::kStream: return found.name;
    case BytesKind::kJunk: break;
  }
  return "junk";
}

// A refusal that names what the file is (audio of another format or
// layer, confirmed by its frames or told by its opening bytes) keeps a file
// found in a folder in the check; any other refusal leaves it out as none
// of the collection's: a header-like word deep in a picture or in raw PCM
// says nothing of what the file is.
bool RefusalNamesAudio(const ProbeReport& report, IAsyncReader* pReader) {
  switch (report.verdict) {
    case ProbeVerdict::kOtherFormat:
    case ProbeVerdict::kOtherLayer:
    case ProbeVerdict::kAdtsHeader: return true;
    default: return RefusalReason(report, pReader) != RefusalReason(report);
  }
}

void AddGaps(CFileStream& file, CheckResult* r) {
  const CMpegAudioStream& s = file.Stream();
  for (LONG i = 0; i < s.GapCount(); ++i) {
    const IndexGap& g = s.Gaps()[i];
    const BytesFound found = DescribeBytesAt(file.Reader(), g.llPosition, g.llBytes);
    const ProblemKind kind = found.kind == BytesKind::kStream ? ProblemKind::kJoinedStream : ProblemKind::kGap;
    r->problems.push_back(CheckProblem{kind, g.llPosition, g.llBytes, FillerOf(found)});
  }
}

// The header frame's counts, where one of them is not the scan's. It comes
// before the problems the frames after it have (a gap or a cut end often
// brings it along: the tag counted the stream as it was made).
void AddHeaderFrame(const CMpegAudioStream& s, CheckResult* r) {
  const HeaderFrameFacts& h = s.HeaderFrame();
  if (h.kind == HeaderFrameKind::kNone || (s.HeaderFrameFramesAgree() && s.HeaderFrameBytesAgree())) return;
  CheckProblem p{ProblemKind::kHeaderDisagrees, h.llPosition, h.lLength, ""};
  p.counts.kind = HeaderFrameKindName(h.kind);
  if (h.bHasFrames) p.counts.llDeclaredFrames = LONGLONG(h.ulFrames);
  p.counts.llIndexedFrames = s.Index().Count();
  if (h.bHasBytes) p.counts.llDeclaredBytes = LONGLONG(h.ulBytes);
  p.counts.llScannedBytes = s.HeaderFrameScannedBytes();
  r->problems.push_back(p);
}

// Where the index ended before the frame data did.
void AddEnd(CFileStream& file, const IndexFacts& facts, CheckResult* r) {
  const IndexEnd& end = facts.end;
  if (end.llUnindexed <= 0) return;
  const std::string reason = end.reason;
  if (reason == "last frame cut") {
    r->problems.push_back(CheckProblem{ProblemKind::kCutFrame, end.llPosition, end.llUnindexed, ""});
  } else if (reason == "read failed" || reason == "out of memory") {
    r->problems.push_back(CheckProblem{ProblemKind::kReadFailed, end.llPosition, end.llUnindexed, reason});
  } else {
    const BytesFound found = DescribeBytesAt(file.Reader(), end.llPosition, end.llUnindexed);
    // Tags after the last frame are where tags belong: nothing is wrong.
    if (found.kind == BytesKind::kTag) return;
    const ProblemKind kind =
        found.kind == BytesKind::kStream ? ProblemKind::kJoinedStream : ProblemKind::kTrailingBytes;
    r->problems.push_back(CheckProblem{kind, end.llPosition, end.llUnindexed, FillerOf(found)});
  }
}

}  // namespace

const char* ProblemKindName(ProblemKind kind) { return TextOf(kind).name; }

std::string ProblemText(const CheckProblem& p) {
  const char* words = TextOf(p.kind).words;
  if (p.kind == ProblemKind::kNotMp3) return p.filler;
  std::string text = Format("%s at byte %lld: %lld bytes", words, (long long)p.llPosition, (long long)p.llBytes);
  if (p.kind == ProblemKind::kHeaderDisagrees) {
    const HeaderCounts& c = p.counts;
    std::string counts;
    if (c.FramesDisagree())
      counts += Format("%lld frames declared, %lld indexed", (long long)c.llDeclaredFrames, (long long)c.llIndexedFrames);
    if (c.BytesDisagree())
      counts += Format("%s%lld bytes declared, %lld scanned", counts.empty() ? "" : "; ",
                       (long long)c.llDeclaredBytes, (long long)c.llScannedBytes);
    return text + " (" + c.kind + ": " + counts + ")";
  }
  if (!p.filler.empty()) text += p.kind == ProblemKind::kGap || p.kind == ProblemKind::kTrailingBytes
                                     ? " of " + p.filler
                                     : " (" + p.filler + ")";
  return text;
}

const char* VerdictName(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::kClean: return "clean";
    case CheckVerdict::kDamaged: return "damaged";
    case CheckVerdict::kRefused: return "refused";
    case CheckVerdict::kSkipped: return "skipped";
    case CheckVerdict::kError: break;
  }
  return "error";
}

CheckResult CheckFile(const std::string& name, bool bFoundInFolder) {
  CheckResult r;
  r.file = name;
  CFileStream file;
  std::string error;
  if (!file.Open(name, &error)) {
    r.error = "cannot open: " + error;
    return r;
  }
  if (!file.Accept()) {
    const ProbeReport& report = file.Stream().LastProbe();
    if (bFoundInFolder && !RefusalNamesAudio(report, file.Reader())) {
      r.verdict = CheckVerdict::kSkipped;
      return r;
    }
    r.verdict = CheckVerdict::kRefused;
    r.problems.push_back(
        CheckProblem{ProblemKind::kNotMp3, 0, file.Size(), RefusalReason(report, file.Reader())});
    return r;
  }
  file.Stream().EnsureFrameIndex();
  const IndexFacts facts = SummariseIndex(file.Stream(), file.Size());
  r.rtDuration = file.Stream().GetStreamInfo().rtDuration;
  AddHeaderFrame(file.Stream(), &r);
  AddGaps(file, &r);
  AddEnd(file, facts, &r);
  r.verdict = r.problems.empty() ? CheckVerdict::kClean : CheckVerdict::kDamaged;
  return r;
}

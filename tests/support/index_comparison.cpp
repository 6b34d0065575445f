/*
 * Compares two indexed streams, or two media samples, field by field and describes a difference in
 * a line of text; an empty string means they match. CompareWholeIndex looks at how indexing ended,
 * then at entries, gaps and stream facts, going on to the next group only while the text is still
 * empty. Counts and lengths are checked before the data they bound, so the order of checks
 * matters.
 */
#include "tests/support/index_comparison.h"

#include <algorithm>
#include <cstring>

#include "tests/support/media_sample_double.h"

// Gives text such as "channels: 1, 2", with a's value first. Values arrive as long long, so flags
// read as 0 or 1 and a failing HRESULT as a negative decimal number.
std::string DifferenceText(const std::string& what, long long a, long long b) {
  return what + ": " + std::to_string(a) + ", " + std::to_string(b);
}

namespace {

std::string CompareFacts(const CMpegAudioStream& a, const CMpegAudioStream& b) {
  RETURN_IF_DIFFERENT("accepted", a.IsStreamAccepted(), b.IsStreamAccepted());
  RETURN_IF_DIFFERENT("index built", a.IsIndexBuilt(), b.IsIndexBuilt());
  const StreamInfo& ia = a.GetStreamInfo();
  const StreamInfo& ib = b.GetStreamInfo();
  RETURN_IF_DIFFERENT("sample rate", ia.nSampleRate, ib.nSampleRate);
  RETURN_IF_DIFFERENT("channels", ia.nChannelCount, ib.nChannelCount);
  RETURN_IF_DIFFERENT("lsf", ia.bLowSamplingFreq, ib.bLowSamplingFreq);
  RETURN_IF_DIFFERENT("data start", ia.llDataStart, ib.llDataStart);
  RETURN_IF_DIFFERENT("data end", ia.llDataEnd, ib.llDataEnd);
  RETURN_IF_DIFFERENT("stream duration", ia.rtDuration, ib.rtDuration);
  RETURN_IF_DIFFERENT("clock rate", a.ClockSampleRate(), b.ClockSampleRate());
  RETURN_IF_DIFFERENT("free-format size", a.FreeFormatSize(), b.FreeFormatSize());
  const HeaderFrameFacts& ha = a.HeaderFrame();
  const HeaderFrameFacts& hb = b.HeaderFrame();
  RETURN_IF_DIFFERENT("header frame kind", int(ha.kind), int(hb.kind));
  RETURN_IF_DIFFERENT("header frame position", ha.llPosition, hb.llPosition);
  RETURN_IF_DIFFERENT("header frame length", ha.lLength, hb.lLength);
  RETURN_IF_DIFFERENT("header frame frames agree", a.HeaderFrameFramesAgree(), b.HeaderFrameFramesAgree());
  RETURN_IF_DIFFERENT("header frame bytes agree", a.HeaderFrameBytesAgree(), b.HeaderFrameBytesAgree());
  RETURN_IF_DIFFERENT("header frame scanned bytes", a.HeaderFrameScannedBytes(), b.HeaderFrameScannedBytes());
  RETURN_IF_DIFFERENT("original samples", a.OriginalSamples(), b.OriginalSamples());
  return "";
}

std::string CompareGaps(const CMpegAudioStream& a, const CMpegAudioStream& b) {
  // Must come before the loop, which runs to a's count and uses the same n to read b's gaps.
  RETURN_IF_DIFFERENT("gaps", a.GapCount(), b.GapCount());
  RETURN_IF_DIFFERENT("skipped bytes", a.SkippedBytes(), b.SkippedBytes());
  for (LONG n = 0; n < a.GapCount(); ++n) {
    const std::string at = "gap " + std::to_string(n);
    RETURN_IF_DIFFERENT(at + " position", a.Gaps()[n].llPosition, b.Gaps()[n].llPosition);
    RETURN_IF_DIFFERENT(at + " bytes", a.Gaps()[n].llBytes, b.Gaps()[n].llBytes);
  }
  return "";
}

}  // namespace

std::string CompareEntries(const CMpegAudioStream& a, const CMpegAudioStream& b) {
  // The larger count is used so that a shorter index shows up at its first missing entry: with 5
  // and 3 entries, 0 to 2 are compared and then "entry 3 exists" differs. That check also keeps
  // Entry from being read past the end of either index.
  const LONG count = std::max(a.Index().Count(), b.Index().Count());
  for (LONG n = 0; n < count; ++n) {
    const std::string at = "entry " + std::to_string(n);
    RETURN_IF_DIFFERENT(at + " exists", n < a.Index().Count(), n < b.Index().Count());
    const FrameIndexEntry ea = a.Index().Entry(n), eb = b.Index().Entry(n);
    RETURN_IF_DIFFERENT(at + " position", ea.llPosition, eb.llPosition);
    RETURN_IF_DIFFERENT(at + " length", ea.lLength, eb.lLength);
    RETURN_IF_DIFFERENT(at + " end time", ea.rtEndTime, eb.rtEndTime);
  }
  return "";
}

std::string CompareWholeIndex(const CMpegAudioStream& a, const CMpegAudioStream& b) {
  RETURN_IF_DIFFERENT("index complete", a.IsIndexComplete(), b.IsIndexComplete());
  const IndexStopReport& sa = a.LastIndexStop();
  const IndexStopReport& sb = b.LastIndexStop();
  RETURN_IF_DIFFERENT("index stop", int(sa.stop), int(sb.stop));
  RETURN_IF_DIFFERENT("index stop position", sa.llPosition, sb.llPosition);
  RETURN_IF_DIFFERENT("index stop result", sa.hr, sb.hr);
  // Entries go first, so a mismatch there is reported by entry number rather than by a total such
  // as the duration.
  std::string d = CompareEntries(a, b);
  if (d.empty()) d = CompareGaps(a, b);
  if (d.empty()) d = CompareFacts(a, b);
  return d;
}

std::string CompareSample(const CMediaSampleDouble& a, const CMediaSampleDouble& b) {
  RETURN_IF_DIFFERENT("data length", a.ActualLength(), b.ActualLength());
  // The lengths are known to be equal here, so a's length bounds the read of both buffers. Empty
  // samples skip memcmp, and their data pointers are not used.
  if (a.ActualLength() > 0 && std::memcmp(a.Data(), b.Data(), size_t(a.ActualLength())) != 0)
    return "the bytes differ";
  RETURN_IF_DIFFERENT("media start", a.MediaStart(), b.MediaStart());
  RETURN_IF_DIFFERENT("media stop", a.MediaStop(), b.MediaStop());
  RETURN_IF_DIFFERENT("start", a.Start(), b.Start());
  RETURN_IF_DIFFERENT("stop", a.Stop(), b.Stop());
  RETURN_IF_DIFFERENT("discontinuity", a.Discontinuity(), b.Discontinuity());
  RETURN_IF_DIFFERENT("sync point", a.SyncPoint(), b.SyncPoint());
  RETURN_IF_DIFFERENT("preroll", a.Preroll(), b.Preroll());
  // Samples whose final values agree can still differ here, when their setters were not called
  // equally.
  RETURN_IF_DIFFERENT("setter calls", a.SetterCalls(), b.SetterCalls());
  return "";
}

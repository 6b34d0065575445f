#include "tools/index_summary.h"

#include <cmath>
#include <cstdlib>

#include "parser/frame_header.h"
#include "parser/free_format.h"
#include "parser/wrapping.h"

namespace {

// The table bit rate of the stream's row nearest to what a frame's length
// and playing time give. A frame lasts FrameLength * 8 / bit rate, so the
// quotient is its bit rate but for the resync's correction of at most two
// bytes and the truncation of the end times; the table's steps are far
// wider than either, so the nearest entry is the frame's own.
LONG NearestTableRate(LONG lsf, double kbits) {
  LONG best = 0;
  for (int i = 1; i < 15; ++i) {
    const LONG rate = BitRateFor(3, lsf, i);
    if (best == 0 || std::abs(rate - kbits) < std::abs(best - kbits)) best = rate;
  }
  return best;
}

}  // namespace

void CIndexSummary::AddRate(LONG lLength, REFERENCE_TIME rtFrame) {
  const double kbits = double(lLength) * 8.0 / ReferenceTimeToSeconds(rtFrame) / 1000.0;
  LONG rate = NearestTableRate(m_Info.bLowSamplingFreq ? 1 : 0, kbits);
  if (m_dFreeFormatRate > 0 && std::abs(kbits - m_dFreeFormatRate) < std::abs(kbits - rate))
    rate = LONG(std::lround(m_dFreeFormatRate));
  m_Memo[MemoSlot(lLength, rtFrame)] = RateMemo{lLength, rtFrame};
  if (m_Facts.minRate == 0 || rate < m_Facts.minRate) m_Facts.minRate = rate;
  if (rate > m_Facts.maxRate) m_Facts.maxRate = rate;
}

IndexFacts CIndexSummary::Finish(const IndexStopReport& stop, LONGLONG sourceLength) const {
  IndexFacts f = m_Facts;
  if (m_Info.rtDuration > 0) f.meanRate = double(f.bytes) * 8.0 / ReferenceTimeToSeconds(m_Info.rtDuration) / 1000.0;
  const LONGLONG dataEnd = m_Info.llDataEnd < sourceLength ? m_Info.llDataEnd : sourceLength;
  // The end of the last entry; -1 before the first.
  const LONGLONG lastEnd = m_Facts.frames > 0 ? m_llLastStart + m_lLastLength : -1;
  const LONGLONG covered = lastEnd >= 0 ? lastEnd : m_Info.llDataStart;
  f.llCovered = covered;
  const auto rest = [&](LONGLONG from) { return dataEnd > from ? dataEnd - from : 0; };
  if (lastEnd > dataEnd) {
    // The last frame's header is there, its body is not: it is indexed but
    // never delivered.
    f.end = IndexEnd{"last frame cut", m_llLastStart, rest(m_llLastStart)};
  } else if (stop.stop == IndexStop::kReadFailed) {
    f.end = IndexEnd{"read failed", stop.llPosition, rest(covered)};
  } else if (stop.stop == IndexStop::kOutOfMemory) {
    f.end = IndexEnd{"out of memory", covered, rest(covered)};
  } else if (stop.stop == IndexStop::kResyncGaveUp && covered < dataEnd) {
    f.end = IndexEnd{"resync gave up", covered, rest(covered)};
  } else {
    // The source ended, or the resync met the trailer that the probe left
    // out of the frame data: the data ends where the index does.
    f.end = IndexEnd{"end of source", covered, rest(covered)};
  }
  return f;
}

IndexFacts SummariseIndex(const CMpegAudioStream& stream, LONGLONG sourceLength) {
  CIndexSummary summary(stream.GetStreamInfo());
  const StreamInfo& info = stream.GetStreamInfo();
  if (stream.FreeFormatSize() > 0)
    summary.SetFreeFormatRate(FreeFormatBitRate(stream.FreeFormatSize(), info.nSampleRate, info.bLowSamplingFreq));
  stream.Index().ForEach([&](const FrameIndexEntry& e) { summary.Add(e.llPosition, e.lLength, e.rtEndTime); });
  IndexFacts f = summary.Finish(stream.LastIndexStop(), sourceLength);
  f.gaps = stream.GapCount();
  f.skipped = stream.SkippedBytes();
  f.atConnect = stream.DurationAtConnect();
  f.atConnectSource = DurationSourceText(f.atConnect.source, stream.HeaderFrame().kind);
  return f;
}

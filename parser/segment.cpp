// Where a segment ends and how fast it plays: the stop a fill ends at, the
// rate its times are stamped for, and a new segment that keeps the cursor.
#include "parser/sample_assembler.h"
#include "parser/wrapping.h"

HRESULT CSampleAssembler::SetStopTime(REFERENCE_TIME t) {
  m_bHasStopTime = true;
  m_rtStopTime = t;
  ResolveStop();
  // Frame numbers, not times, decide: a stop inside the frame last
  // delivered ends the run at once, one inside the next frame delivers it.
  if (m_lStopFrame != CFrameIndex::kNoFrame && m_lCursor != CFrameIndex::kNoFrame && m_lCursor > m_lStopFrame)
    return S_FALSE;
  return S_OK;
}

void CSampleAssembler::ResolveStop() {
  m_lStopFrame = CFrameIndex::kNoFrame;
  if (!m_bHasStopTime || m_lCursor == CFrameIndex::kNoFrame) return;
  const LONG limit = Limit();
  // A stop past the visible entries of an index being built lies beyond
  // anything a fill can take now.
  if (!m_Progress.bComplete && (limit == 0 || m_Index.Entry(limit - 1).rtEndTime < m_rtStopTime)) return;
  m_lStopFrame = m_Index.FindForTime(m_rtStopTime, limit);
}

LONG CSampleAssembler::EndFrame() const {
  const LONG count = Limit();
  if (m_lStopFrame == CFrameIndex::kNoFrame || m_lStopFrame >= count) return count;
  return m_lStopFrame + 1;
}

void CSampleAssembler::BeginSegmentAtCursor() {
  m_rtSegmentStart = m_rtRunningEnd;
  m_rtSampleStart = m_rtRunningEnd;
  m_bDiscontinuityPending = true;
}

REFERENCE_TIME CSampleAssembler::AtSegmentRate(REFERENCE_TIME t) const {
  // At the normal rate the times stay exact integers.
  if (m_dSegmentRate == 1.0) return t;
  const double units = double(t) / m_dSegmentRate;
  // A tiny rate makes any time huge: saturated, as a conversion out of the
  // 64-bit range is undefined.
  if (units > -9223372036854775808.0 && units < 9223372036854775807.0) return int64_t(units);
  return units > 0 ? INT64_MAX : INT64_MIN;
}

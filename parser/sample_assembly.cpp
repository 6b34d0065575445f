#include "parser/header_memo.h"
#include "parser/sample_assembler.h"
#include "parser/sample_clock.h"
#include "parser/wrapping.h"

void CSampleAssembler::Reset() {
  m_lCursor = CFrameIndex::kNoFrame;
  m_rtSegmentStart = 0;
  m_rtSampleStart = 0;
  m_rtRunningEnd = 0;
  m_rtClockStart = 0;
  m_llClockFrames = 0;
  m_lStopFrame = CFrameIndex::kNoFrame;
  m_bHasStopTime = false;
  m_rtStopTime = 0;
  m_bCursorPending = false;
  m_dSegmentRate = 1.0;
  m_bDiscontinuityPending = false;
}

void CSampleAssembler::PlaceCursorAt(REFERENCE_TIME t) {
  m_rtSegmentStart = t;
  m_rtRunningEnd = t;
  m_rtSampleStart = t;
  m_rtClockStart = t;
  m_llClockFrames = 0;
  m_bCursorPending = true;
  m_lCursor = CFrameIndex::kNoFrame;
  ResolveCursor();
  m_bDiscontinuityPending = true;
}

bool CSampleAssembler::ResolveCursor() {
  if (!m_bCursorPending) return true;
  const LONG limit = Limit();
  if (!m_Progress.bComplete) {
    // The frame for t is known once a visible entry ends at or after t.
    if (limit == 0 || m_Index.Entry(limit - 1).rtEndTime < m_rtClockStart) return false;
  }
  m_lCursor = FindEntryForTime(m_rtClockStart);
  m_bCursorPending = false;
  return true;
}

bool CSampleAssembler::NeedsMoreIndex(LONG lCapacity) const {
  if (m_Progress.bComplete) return false;
  if (m_bCursorPending) return true;
  const LONG limit = Limit();
  if (m_lCursor == CFrameIndex::kNoFrame || m_lCursor >= limit) return true;
  // The fill takes frames while they fit and lie back to back, up to the
  // stop's frame, and looks at the header of the one after: all of them
  // must be visible. A frame starting lCapacity bytes on can take no part.
  const LONG endFrame = EndFrame();
  const LONGLONG reach = m_Index.Entry(m_lCursor).llPosition + lCapacity;
  if (endFrame < limit) return false;
  return m_Index.Entry(limit - 1).llPosition < reach;
}

LONG CSampleAssembler::FindEntryForTime(REFERENCE_TIME t) const {
  const LONG count = Limit();
  const LONG rate = m_Facts.nClockSampleRate;
  if (count == 0) return CFrameIndex::kNoFrame;
  if (rate <= 0) return m_Index.FindForTime(t, count);
  // Entry n ends at T(n + 1): the first reaching t is the one before the
  // fewest frames that reach it.
  const LONGLONG frames = FramesReachingTime(t, rate);
  if (frames >= count) return count - 1;
  return frames <= 1 ? 0 : LONG(frames - 1);
}

HRESULT CSampleAssembler::FillSample(IAsyncReader* pReader, IMediaSample* pSample, bool bBlockReads,
                                     bool* pReadFailed) {
  if (pReader == NULL || pSample == NULL) return E_POINTER;
  Fill fill{pSample->GetSize(), NULL};
  if (FAILED(pSample->GetPointer(&fill.pBuffer)) || fill.pBuffer == NULL) return E_FAIL;
  *pReadFailed = false;
  // The index may have reached the stop since it was set.
  ResolveStop();

  // An empty index leaves no cursor: the stream ends with an empty sample.
  bool ended = m_lCursor == CFrameIndex::kNoFrame;
  // A sample never spans a gap in the index: it ends before the gap, and
  // the one after it is a discontinuity, as after a seek.
  bool atGap = false;
  bool complete = false;
  if (!ended && bBlockReads) ended = FillRun(pReader, fill, &complete, &atGap);
  if (!ended && !complete && !atGap) ended = FillFrames(pReader, fill, &atGap);
  *pReadFailed = fill.bReadFailed;
  // The cursor stays on the frame that could not be read: the next fill
  // starts there and meets the error with nothing read.
  if (fill.bReadFailed && fill.used == 0) return m_ReadError.hr;
  StampSample(pSample, fill);
  if (atGap) m_bDiscontinuityPending = true;
  if (fill.bReadFailed) return S_OK;
  return ended ? S_FALSE : S_OK;
}

// Moves the cursor to the next entry; true when a gap lies between them.
bool CSampleAssembler::StepCursor() {
  const FrameIndexEntry done = m_Index.Entry(m_lCursor);
  ++m_lCursor;
  return FollowsGap(done, m_Index.Entry(m_lCursor));
}

HRESULT CSampleAssembler::ReadFrameBytes(IAsyncReader* pReader, LONGLONG llPosition, LONG lLength, BYTE* pBuffer,
                                         Fill& fill) {
  const HRESULT hr = pReader->SyncRead(llPosition, lLength, pBuffer);
  if (hr == S_OK) return hr;
  // A short read at the source's end is the end of a stream whose last
  // frame was cut; bytes that lay within the length the probe saw are a
  // source that no longer holds what it held.
  const bool bWithinLength = llPosition >= 0 && llPosition + lLength <= m_Facts.llSourceLength;
  if (FAILED(hr) || bWithinLength) {
    m_ReadError = ReadErrorReport{llPosition, FAILED(hr) ? hr : kSourceShrank};
    fill.bReadFailed = true;
  }
  return hr;
}

// The frames from the cursor that fit the sample lie back to back in the
// source, so one read brings them all. Their headers are then checked in
// the buffer as FillFrames checks them after reading each one: the sample
// ends at the same frame, with the same length, times and result. true
// when a frame of the run ends the stream. When the run cannot be read
// whole, nothing is counted and the cursor has not moved: FillFrames then
// reads the sample frame by frame, and meets the fault where it lies.
//
// The frame that no longer fits opens the next sample, but its header
// decides whether the stream ends with this one. When the buffer has four
// bytes to spare beyond the run, that header comes with the run's read
// (beyond the data length, where the next sample reads it again), so a
// sample costs one read; *pComplete then says the sample needs nothing
// more from FillFrames.
bool CSampleAssembler::FillRun(IAsyncReader* pReader, Fill& fill, bool* pComplete, bool* pAtGap) {
  const LONG capacity = fill.capacity;
  BYTE* const pBuffer = fill.pBuffer;
  *pComplete = false;
  LONG runBytes = 0;
  LONG runFrames = 0;
  FrameIndexEntry last = {};
  // The run ends at the stop's frame, if it comes first.
  const LONG endFrame = EndFrame();
  const bool bStopsEarly = endFrame < Limit();
  const CFrameIndex::Iterator end = m_Index.From(endFrame);
  CFrameIndex::Iterator it = m_Index.From(m_lCursor);
  FrameIndexEntry e = {};
  bool bStopped = false;  // e: the entry after the run, which stopped it
  for (; it != end; ++it) {
    e = *it;
    if (e.lLength < 4 || capacity - runBytes < e.lLength ||
        (runFrames > 0 && e.llPosition != WrapAdd(last.llPosition, last.lLength))) {
      bStopped = true;
      break;
    }
    runBytes += e.lLength;
    last = e;
    ++runFrames;
  }
  if (runFrames == 0) return false;
  // e, when it stopped the run by not fitting, must begin where the run
  // ends: the bytes after a frame that a gap follows are the gap's, and the
  // header across it is no concern of this sample, which ends at the gap.
  const bool bPeek = bStopped && e.lLength >= 4 && capacity - runBytes < e.lLength && capacity - runBytes >= 4 &&
                     e.llPosition == WrapAdd(last.llPosition, last.lLength);
  const LONG lastFrame = m_lCursor + runFrames - 1;
  CFrameIndex::Iterator at = m_Index.From(m_lCursor);
  if (pReader->SyncRead((*at).llPosition, bPeek ? runBytes + 4 : runBytes, pBuffer) != S_OK) return false;
  LONG used = 0;
  LONG frames = 0;
  bool ended = false;
  CHeaderMemo measures;
  const auto measureStream = [this](FrameHeader h, LONG* pLength, double* pSeconds) {
    return MeasureStreamFrame(m_Facts, h, pLength, pSeconds);
  };
  for (;;) {
    const HeaderMeasure& measured = measures.Get(MakeFrameHeader(pBuffer + used), measureStream);
    if (!measured.bValid) {
      ended = true;  // the cursor stays on the frame that is not valid
      break;
    }
    const FrameIndexEntry current = *at;
    used += current.lLength;
    ++frames;
    if (++at == end) {
      // The cursor stays on the index's last entry, and steps past the
      // stop's frame; a gap it steps over makes the next sample (after a
      // later stop) a discontinuity.
      if (bStopsEarly) {
        ++m_lCursor;
        if (FollowsGap(current, *at)) *pAtGap = true;
      }
      ended = true;
      break;
    }
    const bool bRunEnds = m_lCursor == lastFrame;
    ++m_lCursor;
    if (FollowsGap(current, *at)) {
      // The run ends at the gap (it never reaches past one), and no header
      // was read beyond it.
      *pAtGap = true;
      break;
    }
    if (bRunEnds) {
      if (bPeek) {
        // What FillFrames would find: a header that does not measure (not
        // valid, or free format of another stream) ends the stream; one that
        // does opens the next sample.
        LONG nextLength = 0;
        double nextSeconds = 0.0;
        ended = !MeasureStreamFrame(m_Facts, MakeFrameHeader(pBuffer + used), &nextLength, &nextSeconds);
        *pComplete = true;
      }
      break;
    }
  }
  fill.used = used;
  fill.frames = frames;
  return ended;
}

// Frame by frame from the cursor: a 4-byte read of the header, and a read of
// the whole frame when it fits. true when the stream ends with this sample.
bool CSampleAssembler::FillFrames(IAsyncReader* pReader, Fill& fill, bool* pAtGap) {
  const LONG capacity = fill.capacity;
  LONG used = fill.used;
  LONG frames = fill.frames;
  bool ended = false;
  BYTE header[4];
  if (ReadFrameBytes(pReader, m_Index.Entry(m_lCursor).llPosition, 4, header, fill) != S_OK) {
    ended = true;
  } else {
    for (;;) {
      LONG length = 0;
      double frameSeconds = 0.0;
      if (!MeasureStreamFrame(m_Facts, MakeFrameHeader(header), &length, &frameSeconds)) {
        ended = true;
        break;
      }
      const FrameIndexEntry current = m_Index.Entry(m_lCursor);
      const LONG frameBytes = current.lLength;
      if (capacity - used < frameBytes) {
        // The frame opens the next sample; but a frame that does not fit an
        // empty sample never will, so the stream ends there instead of
        // sending empty samples for ever.
        ended = used == 0;
        break;
      }
      // A read that did not deliver the whole frame (the source ended, or an
      // error) must not send a buffer that does not hold it.
      if (ReadFrameBytes(pReader, current.llPosition, frameBytes, fill.pBuffer + used, fill) != S_OK) {
        ended = true;
        break;
      }
      used += frameBytes;
      ++frames;
      if (m_lCursor + 1 == Limit()) {
        ended = true;  // the cursor stays on the last entry
        break;
      }
      if (m_lCursor + 1 == EndFrame()) {
        // Past the stop's frame: a later stop plays on from the next, a
        // discontinuity when a gap lies between them.
        if (StepCursor()) *pAtGap = true;
        ended = true;
        break;
      }
      if (StepCursor()) {
        *pAtGap = true;  // the frame after the gap opens the next sample
        break;
      }
      if (ReadFrameBytes(pReader, m_Index.Entry(m_lCursor).llPosition, 4, header, fill) != S_OK) {
        ended = true;
        break;
      }
    }
  }
  fill.used = used;
  fill.frames = frames;
  return ended;
}

void CSampleAssembler::StampSample(IMediaSample* pSample, const Fill& fill) {
  pSample->SetActualDataLength(fill.used);
  // The media times are the clock's for the frames delivered since the
  // clock's start, before and after this sample's: each is exact, so none
  // drifts from the audio however long the stream runs.
  const LONG rate = m_Facts.nClockSampleRate;
  m_rtSampleStart = WrapAdd(m_rtClockStart, FramesToReferenceTime(m_llClockFrames, rate));
  m_llClockFrames += fill.frames;
  m_rtRunningEnd = WrapAdd(m_rtClockStart, FramesToReferenceTime(m_llClockFrames, rate));
  REFERENCE_TIME mediaStart = m_rtSampleStart, mediaEnd = m_rtRunningEnd;
  pSample->SetMediaTime(&mediaStart, &mediaEnd);
  REFERENCE_TIME start = AtSegmentRate(WrapSub(m_rtSampleStart, m_rtSegmentStart));
  REFERENCE_TIME end = AtSegmentRate(WrapSub(m_rtRunningEnd, m_rtSegmentStart));
  pSample->SetTime(&start, &end);
  pSample->SetDiscontinuity(m_bDiscontinuityPending ? TRUE : FALSE);
  m_bDiscontinuityPending = false;
  pSample->SetSyncPoint(TRUE);
  pSample->SetPreroll(FALSE);
}

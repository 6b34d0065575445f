// The sample assembler: the cursor on the index and the running times.
// It fills each output sample with the frames from the cursor, stamps it
// with the clock's times (from the segment's start, at the segment's rate)
// and ends it at a gap, at the round's stop frame or at the index's end.
// It reads only the index, how far it is built and the stream's facts.
//
// While the index is still being built (index_progress.h) the assembler
// uses only its visible entries, and the stream tells it what to wait for:
// a cursor placed past them waits until the index reaches its time
// (ResolveCursor), and a fill waits until the visible entries hold
// everything the sample can take (NeedsMoreIndex), so that every sample is
// the one the whole index would give. Every call is made under the
// progress lock.
#pragma once

#include "parser/frame_index.h"
#include "parser/index_progress.h"
#include "parser/stream_facts.h"

// The last read that failed while samples were filled, for tools and tests:
// the byte position read and the error (S_OK: none failed).
struct ReadErrorReport {
  LONGLONG llPosition;
  HRESULT hr;
};

class CSampleAssembler {
 public:
  // What a read of bytes that lay within the source when it was indexed,
  // but are no longer there (the file was cut short), is reported as:
  // HRESULT_FROM_WIN32(ERROR_HANDLE_EOF).
  static constexpr HRESULT kSourceShrank = static_cast<HRESULT>(0x80070026L);

  CSampleAssembler(const CFrameIndex& index, const StreamFacts& facts, const CIndexProgress& progress)
      : m_Index(index), m_Facts(facts), m_Progress(progress) {}

  // The state of a stream not yet played: no cursor, every time 0.
  void Reset();
  // No cursor, the times kept: the index it pointed into is gone.
  void ForgetCursor() { m_lCursor = CFrameIndex::kNoFrame; }

  // S_OK: filled, more follows; S_FALSE: filled, the stream ends with this
  // sample (possibly empty); E_FAIL: the sample's buffer is unavailable. A
  // read of an indexed frame that fails (or that the source, now shorter
  // than when it was indexed, cannot deliver) is no end of the stream: the
  // frames read before it go out with S_OK, and the fill that meets it with
  // nothing read returns its error (LastReadError). bBlockReads: a sample's
  // frames are read with one read. *pReadFailed: whether this fill met a
  // read error.
  HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample, bool bBlockReads, bool* pReadFailed);
  // All three times become t, the cursor goes to the frame for t and the
  // next sample is a discontinuity; with an empty index the cursor is
  // CFrameIndex::kNoFrame and the next fill ends the stream. While the
  // index has not reached t the cursor waits for it (ResolveCursor).
  void PlaceCursorAt(REFERENCE_TIME t);
  // Whether the cursor stands on its frame; a cursor placed past the
  // visible entries of an index being built finds it once they reach it.
  bool ResolveCursor();
  // Whether the next fill of a sample of lCapacity bytes would run into
  // the end of the visible entries of an index still being built.
  bool NeedsMoreIndex(LONG lCapacity) const;
  // The frame number of the first entry ending at or after t, else of the
  // last; kNoFrame only when the index is empty. The n-th entry ends at the
  // clock's time of n frames, so this is arithmetic on the clock; the
  // index's own search gives the same.
  LONG FindEntryForTime(REFERENCE_TIME t) const;

  // --- the segment's stop and rate (segment.cpp)
  HRESULT SetStopTime(REFERENCE_TIME t);
  void SetSegmentRate(double dRate) { m_dSegmentRate = dRate; }
  void BeginSegmentAtCursor();

  LONG Cursor() const { return m_lCursor; }
  const ReadErrorReport& LastReadError() const { return m_ReadError; }

  // Where the segment begins: the new segment's start time.
  REFERENCE_TIME SegmentStart() const { return m_rtSegmentStart; }

 private:
  // Where a fill stands: bytes and frames so far, and whether a read failed.
  struct Fill {
    LONG capacity;
    BYTE* pBuffer;
    LONG used = 0;
    LONG frames = 0;
    bool bReadFailed = false;
  };
  // The frames a fill, a seek and a stop may use: the index's visible ones.
  LONG Limit() const { return m_Progress.Limit(m_Index.Count()); }
  // The stop's frame for m_rtStopTime as far as the index tells it.
  void ResolveStop();
  bool FillRun(IAsyncReader* pReader, Fill& fill, bool* pComplete, bool* pAtGap);
  bool FillFrames(IAsyncReader* pReader, Fill& fill, bool* pAtGap);
  bool StepCursor();
  void StampSample(IMediaSample* pSample, const Fill& fill);
  // One past the last frame a fill may take (segment.cpp).
  LONG EndFrame() const;
  // A time from the segment's start as the segment's rate plays it.
  REFERENCE_TIME AtSegmentRate(REFERENCE_TIME t) const;
  // A read of frame bytes for a fill; a failure is recorded as a read error.
  HRESULT ReadFrameBytes(IAsyncReader* pReader, LONGLONG llPosition, LONG lLength, BYTE* pBuffer, Fill& fill);

  const CFrameIndex& m_Index;
  const StreamFacts& m_Facts;
  const CIndexProgress& m_Progress;

 protected:
  // The running state; protected so that tests may look at it.
  LONG m_lCursor = CFrameIndex::kNoFrame;
  REFERENCE_TIME m_rtSegmentStart = 0;
  REFERENCE_TIME m_rtSampleStart = 0;
  REFERENCE_TIME m_rtRunningEnd = 0;
  // The media time the delivered frames are counted from (the start, or the
  // time a seek named; a new segment at the cursor keeps it) and their
  // count: a sample's media times are the clock's times of the count before
  // and after it, from there.
  REFERENCE_TIME m_rtClockStart = 0;
  LONGLONG m_llClockFrames = 0;
  // The frame the fill ends with (SetStopTime); kNoFrame: the index's end,
  // or a stop the index has not reached yet.
  LONG m_lStopFrame = CFrameIndex::kNoFrame;
  bool m_bHasStopTime = false;
  REFERENCE_TIME m_rtStopTime = 0;
  // A cursor placed at m_rtClockStart that waits for the index to reach it.
  bool m_bCursorPending = false;
  double m_dSegmentRate = 1.0;
  bool m_bDiscontinuityPending = false;
  ReadErrorReport m_ReadError{0, S_OK};
};

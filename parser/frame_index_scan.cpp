#include "parser/header_memo.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/read_ahead.h"
#include "parser/sample_clock.h"
#include "parser/wrapping.h"

HRESULT CMpegAudioStream::BuildFrameIndex() {
  // Called while no index exists; should it ever meet one, replace it rather
  // than leak it.
  if (!m_Index.Empty()) {
    m_Index.Clear();
    m_lCursor = CFrameIndex::kNoFrame;
  }
  FreeGaps();
  IAsyncReader* pReader = NULL;
  const HRESULT hrReader = TakeReader(&pReader);
  if (SUCCEEDED(hrReader)) {
    ScanFrames(pReader);
    ReleaseReader(pReader);
  } else {
    m_LastIndexStop = IndexStopReport{IndexStop::kReadFailed, m_StreamInfo.llDataStart, hrReader};
  }
  // The frames the index holds, each of the same samples: gaps add nothing.
  m_StreamInfo.rtDuration = FramesToReferenceTime(m_Index.Count(), m_nScanSampleRate);
  return S_OK;
}

void CMpegAudioStream::ScanFrames(IAsyncReader* pReader) {
  LONGLONG p = m_StreamInfo.llDataStart;
  bool bCanDropLast = false;
  // A gap the search found takes effect with the frame found after it: a
  // scan that stops first (the read there fails, memory runs out) ends
  // with the frames before the damage, as it would have without the
  // search, and no gap is left after the last frame nor a dropped entry in
  // the blocks (the search for a time relies on both).
  bool bGapPending = false;
  LONGLONG pendingGapStart = 0;
  bool bPendingDrop = false;
  bool resyncing = false;
  LONG skew = 0;
  // The resync's offset at a header frame stepped over: the frame before it
  // is widened by it once the gap is taken (with the frame after it).
  LONG headerFrameSkew = 0;
  // The headers, resync readings included, come from the bytes read ahead.
  CReadAhead source(pReader, m_llSourceLength, m_bBlockReads, CReadAhead::kScanWindowSize);
  m_nScanSampleRate = m_StreamInfo.nSampleRate;
  m_nScanChannelCount = m_StreamInfo.nChannelCount;
  CHeaderMemo measures;
  const auto measureOwn = [this](FrameHeader h, LONG* pLength, double* pSeconds) {
    return MeasureOwnFrame(h, pLength, pSeconds) != FALSE;
  };
  for (;;) {
    BYTE bytes[4] = {};
    // The resync's reading one byte back from position 0 finds no header
    // there; it is no read that failed.
    const HRESULT hrRead = p < 0 ? S_OK : source.Read(p, 4, bytes);
    if (hrRead != S_OK) {
      const IndexStop stop = SUCCEEDED(hrRead) ? IndexStop::kReadEnded : IndexStop::kReadFailed;
      m_LastIndexStop = IndexStopReport{stop, p, hrRead};
      break;
    }
    const FrameHeader word = MakeFrameHeader(bytes);
    const HeaderMeasure& measured = measures.Get(word, measureOwn);
    const LONG length = measured.length;
    bool bHeaderFrame = false;
    if (measured.bValid) {
      const HRESULT hrCheck = CheckHeaderFrameAt(source, p, word, length, &bHeaderFrame);
      if (hrCheck != S_OK) {
        const IndexStop stop = SUCCEEDED(hrCheck) ? IndexStop::kReadEnded : IndexStop::kReadFailed;
        m_LastIndexStop = IndexStopReport{stop, p, hrCheck};
        break;
      }
    }
    if (bHeaderFrame) {
      // A header frame past the first (a joined file's second part) holds no
      // audio either: its bytes are a gap, and the frame after it begins
      // anew. Found by the resync, it takes the offset as a frame would: the
      // frame before it is widened to meet it when the gap is taken (with
      // none, the gap begins where the data does).
      if (!bGapPending) {
        pendingGapStart = p;
        headerFrameSkew = 0;
        if (resyncing && !m_Index.Empty())
          headerFrameSkew = skew;
        else if (resyncing)
          pendingGapStart = WrapSub(p, skew);
        bPendingDrop = false;
        bGapPending = true;
      }
      resyncing = false;
      p = WrapAdd(p, LONGLONG(ULONG(length)));
      continue;
    }
    if (!measured.bValid) {
      // Look for the next header one byte before, then up to two bytes
      // after the expected position: q, q-1, q, q+1, q+2.
      if (!resyncing) {
        p = WrapSub(p, 1);
        skew = -1;
        resyncing = true;
      } else if (skew <= 1) {
        p = WrapAdd(p, 1);
        ++skew;
      } else {
        // p is two past the expected position now.
        const LONGLONG expected = WrapSub(p, 2);
        LONGLONG found = 0, cutAt = 0;
        const bool bHasLast = bCanDropLast && !m_Index.Empty();
        const FrameIndexEntry last = bHasLast ? m_Index.Last() : FrameIndexEntry{};
        const HRESULT hrFound = FindFrameAfterDamage(source, expected, bHasLast ? &last : NULL, &found, &cutAt);
        if (hrFound != S_OK) {
          m_LastIndexStop = FAILED(hrFound) ? IndexStopReport{IndexStop::kReadFailed, found, hrFound}
                                            : IndexStopReport{IndexStop::kResyncGaveUp, expected, S_OK};
          break;
        }
        // A frame or tag found inside the span the last frame declared
        // shows that one cut short: it goes, and the gap begins where it
        // began. A second search before any frame was taken (the frame
        // found no longer measures) widens the gap pending.
        if (!bGapPending) {
          bPendingDrop = bHasLast && cutAt < expected;
          pendingGapStart = bPendingDrop ? last.llPosition : expected;
          bGapPending = true;
          bCanDropLast = false;
        }
        p = found;
        resyncing = false;
      }
      continue;
    }
    // The frame found past a gap takes the place of a dropped frame: no
    // entry more than the frames before the damage had.
    bool bReplace = false;
    LONG widenedForHeaderFrame = 0;
    if (bGapPending) {
      if (!AddGap(pendingGapStart, p - pendingGapStart)) {
        m_LastIndexStop = IndexStopReport{IndexStop::kOutOfMemory, p, E_OUTOFMEMORY};
        break;
      }
      if (headerFrameSkew != 0) {
        m_Index.WidenLast(headerFrameSkew);
        widenedForHeaderFrame = headerFrameSkew;
        headerFrameSkew = 0;
      }
      if (bPendingDrop) bReplace = true;
      bGapPending = false;
      resyncing = false;  // the gap takes up any offset: no frame before it is widened
    }
    // The n-th frame ends at the clock's time of n frames, of the stream's
    // rate (the first frame's when no probe named one).
    const LONG rate = m_nScanSampleRate != 0 ? m_nScanSampleRate : HeaderSampleRate(word);
    const LONG number = bReplace ? m_Index.Count() : m_Index.Count() + 1;
    const FrameIndexEntry entry{FramesToReferenceTime(number, rate), p, length};
    const bool bWiden = resyncing && !m_Index.Empty();
    if (bWiden) m_Index.WidenLast(skew);  // keep the entries tiling
    // The first audio frame found by the resync after the stream's header
    // frame: the header frame takes the offset, as a frame before it would,
    // and the data starts where that frame does.
    const bool bShiftStart = resyncing && m_Index.Empty() && !bReplace;
    bool bPlaced;
    if (bReplace) {
      m_Index.DropLast();
      bPlaced = m_Index.Append(entry);
    } else {
      bPlaced = AppendIndexEntry(entry);
    }
    if (!bPlaced) {  // out of memory: keep the index found so far
      if (bWiden) m_Index.WidenLast(-skew);
      if (widenedForHeaderFrame != 0) m_Index.WidenLast(-widenedForHeaderFrame);
      // Without the frame after it, the gap would follow the last frame.
      if (bReplace) RemoveLastGap();
      m_LastIndexStop = IndexStopReport{IndexStop::kOutOfMemory, p, E_OUTOFMEMORY};
      break;
    }
    if (bShiftStart) {
      if (m_HeaderFrame.kind != HeaderFrameKind::kNone &&
          WrapAdd(m_HeaderFrame.llPosition, m_HeaderFrame.lLength) == m_StreamInfo.llDataStart)
        m_HeaderFrame.lLength += skew;
      m_StreamInfo.llDataStart = p;
    }
    if (m_nScanSampleRate == 0) {
      m_nScanSampleRate = HeaderSampleRate(word);
      m_nScanChannelCount = HeaderChannelCount(word);
    }
    bCanDropLast = true;
    resyncing = false;
    p = WrapAdd(p, LONGLONG(ULONG(length)));
  }
}

void CMpegAudioStream::ReleaseFrameIndex() {
  m_Index.Clear();
  FreeGaps();
  ResetStreamState();
}

BOOL CMpegAudioStream::EnsureFrameIndex() {
  if (!m_bStreamAccepted || m_bIndexBuilt) return FALSE;
  BuildFrameIndex();
  m_bIndexBuilt = 1;
  return TRUE;
}

HRESULT CMpegAudioStream::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) ReleaseFrameIndex();
  return S_OK;
}

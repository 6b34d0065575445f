#include "parser/frame_scanner.h"

#include "parser/sample_clock.h"
#include "parser/wrapping.h"

CFrameScanner::CFrameScanner(IAsyncReader* pReader, const StreamFacts& facts, bool bBlockReads, CFrameIndex& index,
                             CIndexGaps& gaps, CIndexAppender* pAppend)
    : m_Facts(facts),
      m_Source(pReader, facts.llSourceLength, bBlockReads, CReadAhead::kScanWindowSize),
      m_Index(index),
      m_Gaps(gaps),
      m_pAppend(pAppend),
      m_Report{IndexStopReport{IndexStop::kNotRun, 0, S_OK}, facts.info.llDataStart, facts.headerFrame.lLength,
               facts.info.nSampleRate, facts.info.nChannelCount},
      m_llPosition(0) {}

ScanReport CFrameScanner::Run(LONGLONG llFrom) {
  m_llPosition = llFrom;
  const auto measureOwn = [this](FrameHeader h, LONG* pLength, double* pSeconds) {
    return MeasureOwnFrame(h, pLength, pSeconds);
  };
  for (;;) {
    // The header at the position, measured as a frame of the stream's own.
    const LONGLONG p = m_llPosition;
    BYTE bytes[4] = {};
    // The resync's reading one byte back from position 0 finds no header
    // there; it is no read that failed.
    const HRESULT hr = p < 0 ? S_OK : m_Source.Read(p, 4, bytes);
    if (hr != S_OK) {
      StopAtRead(p, hr);
      break;
    }
    const FrameHeader word = MakeFrameHeader(bytes);
    const HeaderMeasure& measured = m_Measures.Get(word, measureOwn);
    bool bHeaderFrame = false;
    if (measured.bValid && !IsHeaderFrameAt(p, word, measured.length, &bHeaderFrame)) break;
    if (bHeaderFrame) {
      StepOverHeaderFrame(measured.length);
    } else if (!measured.bValid) {
      if (!Resync()) break;
    } else if (m_Gap.bPending || m_bResyncing) {
      if (!TakeFrame(word, measured.length)) break;
    } else if (!AppendFrame(word, measured.length)) {
      break;
    }
  }
  return m_Report;
}

bool CFrameScanner::Stop(IndexStop stop, LONGLONG llPosition, HRESULT hr) {
  m_Report.stop = IndexStopReport{stop, llPosition, hr};
  return false;
}

bool CFrameScanner::StopAtRead(LONGLONG llPosition, HRESULT hr) {
  return Stop(SUCCEEDED(hr) ? IndexStop::kReadEnded : IndexStop::kReadFailed, llPosition, hr);
}

bool CFrameScanner::IsHeaderFrameAt(LONGLONG llPosition, FrameHeader word, LONG length, bool* pIsHeaderFrame) {
  const HRESULT hr = CheckHeaderFrameAt(llPosition, word, length, pIsHeaderFrame);
  return hr == S_OK || StopAtRead(llPosition, hr);
}

// A header frame past the first (a joined file's second part) holds no
// audio either: its bytes are a gap, and the frame after it begins anew.
// Found by the resync, it takes the offset as a frame would: the frame
// before it is widened to meet it when the gap is taken (with none, the gap
// begins where the data does).
void CFrameScanner::StepOverHeaderFrame(LONG length) {
  const LONGLONG p = m_llPosition;
  if (!m_Gap.bPending) {
    m_Gap.llStart = p;
    m_Gap.lHeaderFrameSkew = 0;
    if (m_bResyncing && !m_Index.Empty())
      m_Gap.lHeaderFrameSkew = m_lSkew;
    else if (m_bResyncing)
      m_Gap.llStart = WrapSub(p, m_lSkew);
    m_Gap.bDropLast = false;
    m_Gap.bPending = true;
  }
  m_bResyncing = false;
  m_llPosition = WrapAdd(p, LONGLONG(ULONG(length)));
}

// No frame at the position: look for the next header one byte before, then
// up to two bytes after the expected position: q, q-1, q, q+1, q+2; then
// search past the damage.
bool CFrameScanner::Resync() {
  if (!m_bResyncing) {
    m_llPosition = WrapSub(m_llPosition, 1);
    m_lSkew = -1;
    m_bResyncing = true;
  } else if (m_lSkew <= 1) {
    m_llPosition = WrapAdd(m_llPosition, 1);
    ++m_lSkew;
  } else {
    return SearchPastDamage();
  }
  return true;
}

bool CFrameScanner::SearchPastDamage() {
  // The position is two past the expected one now.
  const LONGLONG expected = WrapSub(m_llPosition, 2);
  LONGLONG found = 0, cutAt = 0;
  const bool bHasLast = m_bCanDropLast && !m_Index.Empty();
  const FrameIndexEntry last = bHasLast ? m_Index.Last() : FrameIndexEntry{};
  const HRESULT hrFound = FindFrameAfterDamage(expected, bHasLast ? &last : NULL, &found, &cutAt);
  if (FAILED(hrFound)) return Stop(IndexStop::kReadFailed, found, hrFound);
  if (hrFound != S_OK) return Stop(IndexStop::kResyncGaveUp, expected, S_OK);
  // A frame or tag found inside the span the last frame declared shows
  // that one cut short: it goes, and the gap begins where it began. A
  // second search before any frame was taken (the frame found no longer
  // measures) widens the gap pending.
  if (!m_Gap.bPending) {
    m_Gap.bDropLast = bHasLast && cutAt < expected;
    m_Gap.llStart = m_Gap.bDropLast ? last.llPosition : expected;
    m_Gap.bPending = true;
    m_bCanDropLast = false;
  }
  m_llPosition = found;
  m_bResyncing = false;
  return true;
}

// The n-th frame ends at the clock's time of n frames, of the stream's rate
// (the first frame's when no probe named one).
inline FrameIndexEntry CFrameScanner::EntryFor(LONG number, FrameHeader word, LONG length) const {
  const LONG rate = m_Report.nClockSampleRate != 0 ? m_Report.nClockSampleRate : HeaderSampleRate(word);
  return FrameIndexEntry{FramesToReferenceTime(number, rate), m_llPosition, length};
}

inline void CFrameScanner::StepPastFrame(FrameHeader word, LONG length) {
  if (m_Report.nClockSampleRate == 0) {
    m_Report.nClockSampleRate = HeaderSampleRate(word);
    m_Report.nClockChannelCount = HeaderChannelCount(word);
  }
  m_bCanDropLast = true;
  m_bResyncing = false;
  m_llPosition = WrapAdd(m_llPosition, LONGLONG(ULONG(length)));
}

// Nearly every frame: where the last one ended, no gap pending.
inline bool CFrameScanner::AppendFrame(FrameHeader word, LONG length) {
  if (!Append(EntryFor(m_Index.Count() + 1, word, length)))
    return Stop(IndexStop::kOutOfMemory, m_llPosition, E_OUTOFMEMORY);
  StepPastFrame(word, length);
  return true;
}

bool CFrameScanner::TakeFrame(FrameHeader word, LONG length) {
  const LONGLONG p = m_llPosition;
  // The frame found past a gap takes the place of a dropped frame: no
  // entry more than the frames before the damage had.
  bool bReplace = false;
  LONG widenedForHeaderFrame = 0;
  if (m_Gap.bPending) {
    if (!m_Gaps.Add(m_Gap.llStart, p - m_Gap.llStart)) return Stop(IndexStop::kOutOfMemory, p, E_OUTOFMEMORY);
    if (m_Gap.lHeaderFrameSkew != 0) {
      m_Index.WidenLast(m_Gap.lHeaderFrameSkew);
      widenedForHeaderFrame = m_Gap.lHeaderFrameSkew;
      m_Gap.lHeaderFrameSkew = 0;
    }
    if (m_Gap.bDropLast) bReplace = true;
    m_Gap.bPending = false;
    m_bResyncing = false;  // the gap takes up any offset: no frame before it is widened
  }
  const FrameIndexEntry entry = EntryFor(bReplace ? m_Index.Count() : m_Index.Count() + 1, word, length);
  const bool bWiden = m_bResyncing && !m_Index.Empty();
  if (bWiden) m_Index.WidenLast(m_lSkew);  // keep the entries tiling
  // The first audio frame found by the resync after the stream's header
  // frame: the header frame takes the offset, as a frame before it would,
  // and the data starts where that frame does.
  const bool bShiftStart = m_bResyncing && m_Index.Empty() && !bReplace;
  bool bPlaced;
  if (bReplace) {
    m_Index.DropLast();
    bPlaced = m_Index.Append(entry);
  } else {
    bPlaced = Append(entry);
  }
  if (!bPlaced) {  // out of memory: keep the index found so far
    if (bWiden) m_Index.WidenLast(-m_lSkew);
    if (widenedForHeaderFrame != 0) m_Index.WidenLast(-widenedForHeaderFrame);
    // Without the frame after it, the gap would follow the last frame.
    if (bReplace) m_Gaps.RemoveLast();
    return Stop(IndexStop::kOutOfMemory, p, E_OUTOFMEMORY);
  }
  if (bShiftStart) {
    const HeaderFrameFacts& h = m_Facts.headerFrame;
    if (h.kind != HeaderFrameKind::kNone && WrapAdd(h.llPosition, m_Report.lHeaderFrameLength) == m_Report.llDataStart)
      m_Report.lHeaderFrameLength += m_lSkew;
    m_Report.llDataStart = p;
  }
  StepPastFrame(word, length);
  return true;
}

// Past a place that the resync cannot bridge, the scan looks for the
// stream's next frame instead of ending there: joined files, tags inserted
// mid-stream, a burst of bad bytes over a header, a block of zeros. A
// header alone is weak evidence (junk and picture data hold header-like
// words), so a frame is taken only when two more of the stream's frames
// follow it back to back (none of the three a header frame, which holds no
// audio). Frames of another version, layer, sample rate or
// channel count are another stream's and are searched past the same way:
// the output type describes the first one only.
//
// The search is one forward pass: each position costs one 4-byte read and
// at most two more to confirm a candidate, a tag is stepped over whole, and
// the next search starts after the frames this one found.
#include "parser/frame_scanner.h"
#include "parser/stream_tags.h"
#include "parser/wrapping.h"

// The frame h opens, measured by its own bits (a free-format frame of the
// probed stream by the stream's size and its padding), when it is one of
// this stream's: its sample rate (which names the version) and channel
// count are the probe's. A stereo, joint-stereo or dual-channel frame in a
// stereo stream is the stream's own; only mono against two channels differs.
// The confirmation below measures by the same rule, so a free-format stream
// is searched past damage as any other.
bool CFrameScanner::MeasureOwnFrame(FrameHeader h, LONG* pLength, double* pSeconds) const {
  if (!MeasureScanFrame(m_Facts.freeFormat, h, pLength, pSeconds)) return false;
  const LONG rate = m_Report.nClockSampleRate;
  if (rate == 0) return true;  // the first frame names the format
  return HeaderSampleRate(h) == rate && HeaderChannelCount(h) == m_Report.nClockChannelCount;
}

bool CFrameScanner::IsConfirmedFrame(LONGLONG llPosition, FrameHeader word) {
  LONGLONG at = llPosition;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      BYTE bytes[4];
      if (m_Source.Read(at, 4, bytes) != S_OK) return false;
      word = MakeFrameHeader(bytes);
    }
    LONG length = 0;
    double seconds = 0.0;
    if (!MeasureOwnFrame(word, &length, &seconds)) return false;
    // A header frame holds no audio: no frame of the stream confirms with
    // one, and the search steps on past it (into the gap it belongs to).
    bool bHeaderFrame = false;
    if (CheckHeaderFrameAt(at, word, length, &bHeaderFrame) != S_OK || bHeaderFrame) return false;
    at = WrapAdd(at, LONGLONG(ULONG(length)));
  }
  return true;
}

// Bytes of a tag at llPosition that lies inside the source, else 0: a size
// that reaches past the end is no tag to trust, and the bytes are searched.
LONGLONG CFrameScanner::TagAt(LONGLONG llPosition, bool bId3v1) {
  BYTE bytes[kTagProbeBytes];
  LONG n = kTagProbeBytes;
  if (m_Source.Read(llPosition, n, bytes) != S_OK) {
    n = 10;  // an ID3v2 header still fits
    if (m_Source.Read(llPosition, n, bytes) != S_OK) return 0;
  }
  const LONGLONG length = TagLengthAt(bytes, n, bId3v1);
  if (length <= 0 || llPosition > m_Facts.llSourceLength || length > m_Facts.llSourceLength - llPosition) return 0;
  return length;
}

namespace {

// 1 for the bytes that may open a frame (0xFF) or a tag ('I', 'A', 'T').
struct COpenerTable {
  BYTE opens[256];
  COpenerTable() : opens() { opens[0xFF] = opens[BYTE('I')] = opens[BYTE('A')] = opens[BYTE('T')] = 1; }
};
const COpenerTable g_Openers;

inline bool OpensFrameOrTag(BYTE b) { return g_Openers.opens[b] != 0; }

}  // namespace

// S_OK with *pFound at the first confirmed frame at or after llFrom, tags
// stepped over; S_FALSE when the frame data ends first; a read error as it
// came (*pFound: where). *pFirstTaken: where the first tag stepped over or
// the frame found begins.
HRESULT CFrameScanner::SearchForward(LONGLONG llFrom, bool bAfterTag, LONGLONG* pFound, LONGLONG* pFirstTaken) {
  LONGLONG p = llFrom;
  bool bTagEnded = bAfterTag;
  bool bTaken = false;
  for (;;) {
    *pFound = p;
    if (p >= m_Facts.info.llDataEnd) return S_FALSE;  // the trailer holds no frame
    // Only 0xFF opens a frame and only 'I', 'A' and 'T' a tag: the bytes in
    // the window before the next of these are passed over at a glance.
    const BYTE* pHeld = NULL;
    const LONG held = m_Source.Held(p, &pHeld);
    LONG skip = 0;
    while (skip < held && !OpensFrameOrTag(pHeld[skip])) ++skip;
    if (skip > 0) {
      p = WrapAdd(p, skip);
      bTagEnded = false;
      continue;
    }
    BYTE bytes[4];
    const HRESULT hr = m_Source.Read(p, 4, bytes);
    if (hr != S_OK) return hr;
    if (bytes[0] == 0xFF) {
      if (IsConfirmedFrame(p, MakeFrameHeader(bytes))) {
        if (!bTaken) *pFirstTaken = p;
        return S_OK;
      }
    } else if (bytes[0] == 'I' || bytes[0] == 'A' || bytes[0] == 'T') {
      const LONGLONG tag = TagAt(p, bTagEnded);
      if (tag > 0) {
        if (!bTaken) *pFirstTaken = p;
        bTaken = true;
        p = WrapAdd(p, tag);
        bTagEnded = true;
        continue;
      }
    }
    bTagEnded = false;
    p = WrapAdd(p, 1);
  }
}

// Where the index goes on after the resync gave up at llExpected. Tags
// there are expected (the next file of a joined pair, a trailer between
// parts) and are stepped over first. Otherwise the search starts just past
// the last frame's header: when bytes were cut out, what follows (a frame
// or a tag) begins inside the span the last one declared, and *pCutAt says
// where; else it is llExpected.
HRESULT CFrameScanner::FindFrameAfterDamage(LONGLONG llExpected, const FrameIndexEntry* pLast, LONGLONG* pFound,
                                            LONGLONG* pCutAt) {
  *pFound = llExpected;
  *pCutAt = llExpected;
  if (llExpected >= m_Facts.info.llDataEnd) return S_FALSE;  // the frames end where the trailer begins
  LONGLONG p = llExpected;
  bool bTags = false;
  for (LONGLONG tag; (tag = TagAt(p, true)) > 0;) {
    p = WrapAdd(p, tag);
    bTags = true;
  }
  const LONGLONG from = bTags || pLast == NULL ? p : WrapAdd(pLast->llPosition, 1);
  LONGLONG firstTaken = llExpected;
  const HRESULT hr = SearchForward(from, bTags, pFound, &firstTaken);
  if (hr == S_OK && firstTaken < llExpected) *pCutAt = firstTaken;
  return hr;
}

HRESULT CFrameScanner::CheckHeaderFrameAt(LONGLONG llPosition, FrameHeader word, LONG lLength, bool* pIsHeaderFrame) {
  *pIsHeaderFrame = false;
  // The word must lie inside the frame.
  const LONG n = lLength < kHeaderFrameProbeBytes ? lLength : kHeaderFrameProbeBytes;
  const BYTE* pHeld = NULL;
  if (m_Source.Held(llPosition, &pHeld) >= n) {
    *pIsHeaderFrame = HeaderFrameKindOf(word, pHeld, n) != HeaderFrameKind::kNone;
    return S_OK;
  }
  // A frame the source ends inside (the last one, cut) is too short for a
  // tag: it is audio, as the scan has always taken it.
  if (llPosition < 0 || llPosition > m_Facts.llSourceLength - n) return S_OK;
  BYTE bytes[kHeaderFrameProbeBytes];
  const HRESULT hr = m_Source.Read(llPosition, n, bytes);
  if (hr == S_OK) *pIsHeaderFrame = HeaderFrameKindOf(word, bytes, n) != HeaderFrameKind::kNone;
  return hr;
}

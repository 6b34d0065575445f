// The probe's header search and the index scan look at a few bytes at a
// time, walking forward through the source. A reader charges a fixed cost
// per SyncRead whatever its size, so these small reads are served from one
// large read of the bytes ahead instead.
//
// Every answer is the one a SyncRead of the same bytes would give: a read
// is served from the window only when the window holds all of its bytes,
// and the window itself is filled only with reads that answered S_OK. The
// window never reaches past the length the source gave; reads beyond it go
// to the source as they are. Once a window read answers anything but S_OK
// (a short read, an error, a source shorter than its length said), every
// later read goes to the source as it is, from that position on: a fault
// meets the same reads as on a reader that was never read ahead.
#pragma once

#include <cstring>

#include "platform/platform.h"

class CReadAhead {
 public:
  static constexpr LONG kWindowSize = 65536;
  // The index scan reads the whole stream: in windows four times as large
  // the source's cost a call is paid a quarter as often.
  static constexpr LONG kScanWindowSize = 4 * kWindowSize;

  // llLimit: the source's total length, as Length gave it. bEnabled false
  // (or a window that cannot be allocated) sends every read to the source.
  CReadAhead(IAsyncReader* pReader, LONGLONG llLimit, bool bEnabled, LONG lWindowSize = kWindowSize);
  ~CReadAhead();
  CReadAhead(const CReadAhead&) = delete;
  CReadAhead& operator=(const CReadAhead&) = delete;

  // SyncRead's contract: S_OK when all lLength bytes are in pBuffer. The
  // scan reads every header through here, so what the window holds is
  // served inline.
  HRESULT Read(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
    if (lLength > 0 && Holds(llPosition, lLength)) {
      std::memcpy(pBuffer, m_pWindow + (llPosition - m_llStart), size_t(lLength));
      return S_OK;
    }
    return ReadBeyondWindow(llPosition, lLength, pBuffer);
  }
  // The window's bytes from llPosition on, filled as a 4-byte Read there
  // would fill it, for a search that passes over most bytes at a glance:
  // their count, 0 when the window does not hold llPosition (reads go to
  // the source then).
  LONG Held(LONGLONG llPosition, const BYTE** ppBytes);

 private:
  // One comparison: a position before the window's start is a distance
  // past any room as an unsigned number. Without a window nothing is held
  // (m_lFilled is 0).
  bool Holds(LONGLONG llPosition, LONG lLength) const {
    const LONG room = m_lFilled - lLength;
    return room >= 0 && ULONGLONG(llPosition) - ULONGLONG(m_llStart) <= ULONGLONG(room);
  }
  void Refill(LONGLONG llPosition, LONG lLength);
  HRESULT ReadBeyondWindow(LONGLONG llPosition, LONG lLength, BYTE* pBuffer);

  IAsyncReader* m_pReader;
  LONGLONG m_llLimit;
  const LONG m_lWindowSize;
  BYTE* m_pWindow;       // NULL: every read goes to the source
  LONGLONG m_llStart;    // where the window's bytes come from
  LONG m_lFilled;        // bytes the window holds; 0 without a window
};

/*
 * Serves small forward reads from one heap-allocated window, which Refill moves when a request
 * falls outside it. Read copies held bytes itself and comes to ReadBeyondWindow on a miss; the
 * first failed refill frees the window for good.
 */
#include "parser/read_ahead.h"

#include <cstring>
#include <new>

CReadAhead::CReadAhead(IAsyncReader* pReader, LONGLONG llLimit, bool bEnabled, LONG lWindowSize)
    : m_pReader(pReader), m_llLimit(llLimit), m_lWindowSize(lWindowSize), m_pWindow(NULL), m_llStart(0), m_lFilled(0) {
  if (bEnabled && llLimit > 0) m_pWindow = new (std::nothrow) BYTE[size_t(m_lWindowSize)];
}

CReadAhead::~CReadAhead() { delete[] m_pWindow; }

// A window from llPosition when it does not hold the lLength bytes there
// and the source's length does.
void CReadAhead::Refill(LONGLONG llPosition, LONG lLength) {
  if (Holds(llPosition, lLength) || llPosition < 0 || llPosition > m_llLimit - lLength) return;
  const LONGLONG left = m_llLimit - llPosition;
  const LONG size = left < m_lWindowSize ? LONG(left) : m_lWindowSize;
  // Emptied before the read, which may overwrite the buffer even when it fails: Holds then matches
  // nothing until a read succeeds.
  m_lFilled = 0;
  if (m_pReader->SyncRead(llPosition, size, m_pWindow) == S_OK) {
    m_llStart = llPosition;
    m_lFilled = size;
  } else {
    delete[] m_pWindow;  // from here on, every read as it is
    m_pWindow = NULL;
  }
}

LONG CReadAhead::Held(LONGLONG llPosition, const BYTE** ppBytes) {
  *ppBytes = NULL;
  if (m_pWindow == NULL) return 0;
  Refill(llPosition, 4);
  if (m_pWindow == NULL || !Holds(llPosition, 1)) return 0;
  *ppBytes = m_pWindow + (llPosition - m_llStart);
  // Can be under 4 near the source's end: with 100 bytes held from 0 and a limit of 100, position
  // 98 gives 2.
  return LONG(m_lFilled - (llPosition - m_llStart));
}

HRESULT CReadAhead::ReadBeyondWindow(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (m_pWindow != NULL && lLength > 0 && lLength <= m_lWindowSize) {
    Refill(llPosition, lLength);
    if (m_pWindow != NULL && Holds(llPosition, lLength)) {
      std::memcpy(pBuffer, m_pWindow + (llPosition - m_llStart), size_t(lLength));
      return S_OK;
    }
  }
  return m_pReader->SyncRead(llPosition, lLength, pBuffer);
}

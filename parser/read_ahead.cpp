#include "parser/read_ahead.h"

#include <cstring>
#include <new>

CReadAhead::CReadAhead(IAsyncReader* pReader, LONGLONG llLimit, BOOL bEnabled)
    : m_pReader(pReader), m_llLimit(llLimit), m_pWindow(NULL), m_llStart(0), m_lFilled(0) {
  if (bEnabled && llLimit > 0) m_pWindow = new (std::nothrow) BYTE[kWindowSize];
}

CReadAhead::~CReadAhead() { delete[] m_pWindow; }

HRESULT CReadAhead::ReadBeyondWindow(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (m_pWindow != NULL && lLength > 0 && lLength <= kWindowSize) {
    if (!Holds(llPosition, lLength) && llPosition >= 0 && llPosition <= m_llLimit - lLength) {
      const LONGLONG left = m_llLimit - llPosition;
      const LONG size = left < kWindowSize ? LONG(left) : kWindowSize;
      m_lFilled = 0;
      if (m_pReader->SyncRead(llPosition, size, m_pWindow) == S_OK) {
        m_llStart = llPosition;
        m_lFilled = size;
      } else {
        delete[] m_pWindow;  // from here on, every read as it is
        m_pWindow = NULL;
      }
    }
    if (m_pWindow != NULL && Holds(llPosition, lLength)) {
      std::memcpy(pBuffer, m_pWindow + (llPosition - m_llStart), size_t(lLength));
      return S_OK;
    }
  }
  return m_pReader->SyncRead(llPosition, lLength, pBuffer);
}

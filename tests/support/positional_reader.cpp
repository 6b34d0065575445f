/*
 * Serves reads from a byte vector, cutting each at the first faulty place or the end and still
 * copying what lies before it. References are only counted, so a test can see whether the reader
 * was given back.
 */
#include "tests/support/positional_reader.h"

#include <cstdint>
#include <cstring>

HRESULT CPositionalReader::AcquireReader(IAsyncReader** ppReader) {
  AddRef();
  *ppReader = this;
  return S_OK;
}

STDMETHODIMP CPositionalReader::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IAsyncReader)) {
    AddRef();
    *ppv = static_cast<IAsyncReader*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CPositionalReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  ++m_cSyncRead;
  if (pBuffer == nullptr) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  // The bytes up to the first faulty place or the end arrive.
  const LONGLONG size = LONGLONG(m_Bytes.size());
  // Clamped, since the sum could overflow for positions near INT64_MAX.
  const LONGLONG last = llPosition > INT64_MAX - lLength ? INT64_MAX : llPosition + lLength;
  // With 100 bytes, a 20-byte read at 90 ends at 100, copies 10 and answers S_FALSE; a read
  // starting past the end copies nothing.
  LONGLONG end = last > size ? (llPosition < size ? size : llPosition) : last;
  HRESULT hr = end < last ? S_FALSE : S_OK;
  for (const FaultyRange& f : m_Faults) {
    const bool touches = lLength > 0 && f.llStart < f.llEnd && f.llStart < last && f.llEnd > llPosition;
    if (!touches) continue;
    if (f.llStart < end) end = f.llStart > llPosition ? f.llStart : llPosition;
    // The lowest fault sets the cut, but the first failure code in list order sets the answer:
    // S_FALSE gives way, a failure stays.
    if (hr == S_OK || hr == S_FALSE) hr = f.hr;
  }
  if (end > llPosition) std::memcpy(pBuffer, m_Bytes.data() + llPosition, size_t(end - llPosition));
  return hr;
}

STDMETHODIMP CPositionalReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  *pTotal = m_llReportedLength;
  *pAvailable = m_llReportedLength;
  return S_OK;
}

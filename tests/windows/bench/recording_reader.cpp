/*
 * Reader calls pass to the inner reader and its results come back unchanged; SyncRead also notes
 * position and length in m_Calls, in call order. The inner reader is held by a plain pointer
 * without a reference, so it must outlive this object.
 */
#include "tests/windows/bench/recording_reader.h"

STDMETHODIMP RecordingReader::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Other interfaces are refused rather than asked of the inner reader, whose own pointer would
  // let reads bypass the record.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAsyncReader)) {
    *ppv = static_cast<IAsyncReader*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP RecordingReader::RequestAllocator(IMemAllocator* pPreferred,
                                               ALLOCATOR_PROPERTIES* pProps,
                                               IMemAllocator** ppActual) {
  return m_pInner->RequestAllocator(pPreferred, pProps, ppActual);
}
STDMETHODIMP RecordingReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  return m_pInner->Request(pSample, dwUser);
}
STDMETHODIMP RecordingReader::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                          DWORD_PTR* pdwUser) {
  return m_pInner->WaitForNext(dwTimeout, ppSample, pdwUser);
}
STDMETHODIMP RecordingReader::SyncReadAligned(IMediaSample* pSample) {
  return m_pInner->SyncReadAligned(pSample);
}
STDMETHODIMP RecordingReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  // Noted before the read, so one that fails is listed too.
  m_Calls.push_back(ReadCall{llPosition, lLength});
  return m_pInner->SyncRead(llPosition, lLength, pBuffer);
}
STDMETHODIMP RecordingReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  return m_pInner->Length(pTotal, pAvailable);
}
STDMETHODIMP RecordingReader::BeginFlush() { return m_pInner->BeginFlush(); }
STDMETHODIMP RecordingReader::EndFlush() { return m_pInner->EndFlush(); }

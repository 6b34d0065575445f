/*
 * Implements a media sample whose setters write plain members and whose getters answer from them,
 * so a test can inspect what the code under test has set. Time and media time each have a flag
 * that decides whether their getter answers or fails. GetPointer gives the outcome the test chose,
 * and ClearProperties resets the recorded properties between uses without touching that choice or
 * the buffer.
 */
#include "tests/support/media_sample_double.h"

// A zero or negative capacity gives an empty buffer, since a negative LONG cast to size_t would
// ask for a huge one.
CMediaSampleDouble::CMediaSampleDouble(LONG capacity) : m_Buffer(size_t(capacity > 0 ? capacity : 0)) {}

CMediaSampleDouble* CMediaSampleDouble::Create(LONG capacity) { return WithCreatorReference(new CMediaSampleDouble(capacity)); }

void CMediaSampleDouble::ClearProperties() {
  m_lActual = 0;
  m_bTimeSet = m_bMediaTimeSet = false;
  m_rtStart = m_rtStop = m_llMediaStart = m_llMediaStop = 0;
  m_bDiscontinuity = m_bSyncPoint = m_bPreroll = FALSE;
  m_cSetterCalls = 0;
}

// Both ids yield the same IMediaSample pointer, which keeps the object's COM identity stable.
void* CMediaSampleDouble::Find(REFIID riid) {
  return riid == IID_IUnknown || riid == IID_IMediaSample ? static_cast<IMediaSample*>(this) : nullptr;
}

STDMETHODIMP CMediaSampleDouble::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  if (FAILED(m_hrPointer)) return m_hrPointer;
  // With the null choice set, the caller gets S_OK together with a null pointer.
  if (!m_bNullPointer) *ppBuffer = m_Buffer.data();
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSampleDouble::GetSize() { return LONG(m_Buffer.size()); }

STDMETHODIMP CMediaSampleDouble::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
  if (pStart == nullptr || pEnd == nullptr) return E_POINTER;
  if (!m_bTimeSet) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pStart = m_rtStart;
  *pEnd = m_rtStop;
  return S_OK;
}

STDMETHODIMP CMediaSampleDouble::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
  ++m_cSetterCalls;
  m_bTimeSet = pStart != nullptr;
  if (pStart != nullptr) m_rtStart = *pStart;
  // Without an end the sample lasts one unit: a start of 100 alone stores 100 and 101. When the
  // start is null too, the earlier m_rtStart is the base.
  m_rtStop = pEnd != nullptr ? *pEnd : m_rtStart + 1;
  return S_OK;
}

STDMETHODIMP CMediaSampleDouble::IsSyncPoint() { return m_bSyncPoint ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSampleDouble::SetSyncPoint(BOOL b) {
  ++m_cSetterCalls;
  m_bSyncPoint = b;
  return S_OK;
}
STDMETHODIMP CMediaSampleDouble::IsPreroll() { return m_bPreroll ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSampleDouble::SetPreroll(BOOL b) {
  ++m_cSetterCalls;
  m_bPreroll = b;
  return S_OK;
}
STDMETHODIMP_(LONG) CMediaSampleDouble::GetActualDataLength() { return m_lActual; }
STDMETHODIMP CMediaSampleDouble::SetActualDataLength(LONG lLen) {
  ++m_cSetterCalls;
  // A refused length has already been counted as a setter call, but m_lActual keeps its former
  // value.
  if (lLen < 0 || lLen > GetSize()) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = lLen;
  return S_OK;
}
STDMETHODIMP CMediaSampleDouble::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (ppMediaType == nullptr) return E_POINTER;
  *ppMediaType = nullptr;
  return S_FALSE;
}
STDMETHODIMP CMediaSampleDouble::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP CMediaSampleDouble::IsDiscontinuity() { return m_bDiscontinuity ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSampleDouble::SetDiscontinuity(BOOL b) {
  ++m_cSetterCalls;
  m_bDiscontinuity = b;
  return S_OK;
}
STDMETHODIMP CMediaSampleDouble::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
  if (pStart == nullptr || pEnd == nullptr) return E_POINTER;
  if (!m_bMediaTimeSet) return VFW_E_MEDIA_TIME_NOT_SET;
  *pStart = m_llMediaStart;
  *pEnd = m_llMediaStop;
  return S_OK;
}
STDMETHODIMP CMediaSampleDouble::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
  ++m_cSetterCalls;
  // Unlike SetTime, both pointers are needed; if either is null the media time becomes unset and
  // the old values stay stored.
  m_bMediaTimeSet = pStart != nullptr && pEnd != nullptr;
  if (m_bMediaTimeSet) {
    m_llMediaStart = *pStart;
    m_llMediaStop = *pEnd;
  }
  return S_OK;
}

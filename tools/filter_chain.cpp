/*
 * Builds one filter and links it to a source and a sink without a graph. The constructor may stop
 * early with pointers still empty, so IsValid has to be asked before connecting, seeking or
 * running.
 */
#include "tools/filter_chain.h"

CFilterChain::CFilterChain(FilterFactory create) {
  HRESULT hr = S_OK;
  m_pObject = create(nullptr, &hr);
  if (m_pObject == nullptr) return;
  // A base-class object starts with a count of zero: this reference holds it during the query.
  m_pObject->NonDelegatingAddRef();
  if (FAILED(m_pObject->NonDelegatingQueryInterface(IID_IBaseFilter, m_pFilter.PutVoid())))
    m_pFilter.Detach();  // a failed query hands out no reference
  m_pObject->NonDelegatingRelease();  // the filter interface holds it now
  if (!m_pFilter) return;
  m_pFilter->FindPin(L"In", m_pIn.Put());
  m_pFilter->FindPin(L"Out", m_pOut.Put());
  if (m_pOut) m_pOut->QueryInterface(IID_IMediaSeeking, m_pSeeking.PutVoid());
}

CFilterChain::~CFilterChain() { Teardown(); }

HRESULT CFilterChain::ConnectSource(IPin* pSource) {
  m_pSource = CComPtr<IPin>(pSource);
  return pSource->Connect(m_pIn.Get(), nullptr);
}

HRESULT CFilterChain::ConnectSink(IPin* pSink) {
  m_pSink = CComPtr<IPin>(pSink);
  return m_pOut->Connect(pSink, nullptr);
}

HRESULT CFilterChain::DisconnectSource() {
  const HRESULT hr = m_pIn->Disconnect();
  // Each pin keeps its own side of a link, so both are told; when the filter's pin refuses, the
  // other side stays connected too.
  if (SUCCEEDED(hr) && m_pSource) m_pSource->Disconnect();
  return hr;
}

HRESULT CFilterChain::DisconnectSink() {
  const HRESULT hr = m_pOut->Disconnect();
  if (SUCCEEDED(hr) && m_pSink) m_pSink->Disconnect();
  return hr;
}

HRESULT CFilterChain::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

void CFilterChain::Teardown() {
  if (m_pFilter) {
    // Stopped first: base-class pins refuse to disconnect while their filter is not stopped.
    m_pFilter->Stop();
    if (m_pOut) DisconnectSink();
    if (m_pIn) DisconnectSource();
  }
  // In this order: the filter's last reference goes after its pins'.
  m_pSeeking.Reset();
  m_pIn.Reset();
  m_pOut.Reset();
  m_pFilter.Reset();
  m_pObject = nullptr;
  m_pSource.Reset();
  m_pSink.Reset();
}

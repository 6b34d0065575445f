#include "tools/filter_chain.h"

CFilterChain::CFilterChain(FilterFactory create) {
  HRESULT hr = S_OK;
  m_pObject = create(nullptr, &hr);
  if (m_pObject == nullptr) return;
  m_pObject->NonDelegatingAddRef();
  if (FAILED(m_pObject->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                    reinterpret_cast<void**>(&m_pFilter))))
    m_pFilter = nullptr;
  m_pObject->NonDelegatingRelease();  // the filter interface holds it now
  if (m_pFilter == nullptr) return;
  m_pFilter->FindPin(L"In", &m_pIn);
  m_pFilter->FindPin(L"Out", &m_pOut);
  if (m_pOut != nullptr)
    m_pOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
}

CFilterChain::~CFilterChain() { Teardown(); }

HRESULT CFilterChain::ConnectSource(IPin* pSource) {
  pSource->AddRef();
  if (m_pSource != nullptr) m_pSource->Release();
  m_pSource = pSource;
  return pSource->Connect(m_pIn, nullptr);
}

HRESULT CFilterChain::ConnectSink(IPin* pSink) {
  pSink->AddRef();
  if (m_pSink != nullptr) m_pSink->Release();
  m_pSink = pSink;
  return m_pOut->Connect(pSink, nullptr);
}

HRESULT CFilterChain::DisconnectSource() {
  const HRESULT hr = m_pIn->Disconnect();
  if (SUCCEEDED(hr) && m_pSource != nullptr) m_pSource->Disconnect();
  return hr;
}

HRESULT CFilterChain::DisconnectSink() {
  const HRESULT hr = m_pOut->Disconnect();
  if (SUCCEEDED(hr) && m_pSink != nullptr) m_pSink->Disconnect();
  return hr;
}

HRESULT CFilterChain::Connect(IPin* pSource, IPin* pSink) {
  const HRESULT hr = ConnectSource(pSource);
  if (FAILED(hr)) return hr;
  return ConnectSink(pSink);
}

FILTER_STATE CFilterChain::State() const {
  FILTER_STATE state = State_Stopped;
  m_pFilter->GetState(0, &state);
  return state;
}

HRESULT CFilterChain::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

void CFilterChain::Teardown() {
  if (m_pFilter != nullptr) {
    BeforeStop();
    m_pFilter->Stop();
    if (m_pOut != nullptr) DisconnectSink();
    if (m_pIn != nullptr) DisconnectSource();
  }
  if (m_pSeeking != nullptr) m_pSeeking->Release();
  if (m_pIn != nullptr) m_pIn->Release();
  if (m_pOut != nullptr) m_pOut->Release();
  m_pSeeking = nullptr;
  m_pIn = m_pOut = nullptr;
  if (m_pFilter != nullptr) m_bFilterDestroyed = m_pFilter->Release() == 0;
  m_pFilter = nullptr;
  m_pObject = nullptr;
  if (m_pSource != nullptr) m_pSource->Release();
  if (m_pSink != nullptr) m_pSink->Release();
  m_pSource = nullptr;
  m_pSink = nullptr;
}

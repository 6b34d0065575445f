#include "tests/support/graph_chain.h"

CGraphChain::CGraphChain(FilterFactory create) {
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

CGraphChain::~CGraphChain() { Teardown(); }

HRESULT CGraphChain::ConnectSource(CMemorySource* pSource) {
  pSource->AddRef();
  if (m_pSource != nullptr) m_pSource->Release();
  m_pSource = pSource;
  return pSource->Connect(m_pIn, nullptr);
}

HRESULT CGraphChain::ConnectSink(CRecordingSink* pSink) {
  pSink->AddRef();
  if (m_pSink != nullptr) m_pSink->Release();
  m_pSink = pSink;
  return m_pOut->Connect(pSink, nullptr);
}

HRESULT CGraphChain::DisconnectSource() {
  const HRESULT hr = m_pIn->Disconnect();
  if (SUCCEEDED(hr) && m_pSource != nullptr) m_pSource->Disconnect();
  return hr;
}

HRESULT CGraphChain::DisconnectSink() {
  const HRESULT hr = m_pOut->Disconnect();
  if (SUCCEEDED(hr) && m_pSink != nullptr) m_pSink->Disconnect();
  return hr;
}

HRESULT CGraphChain::Connect(CMemorySource* pSource, CRecordingSink* pSink) {
  const HRESULT hr = ConnectSource(pSource);
  if (FAILED(hr)) return hr;
  return ConnectSink(pSink);
}

FILTER_STATE CGraphChain::State() const {
  FILTER_STATE state = State_Stopped;
  m_pFilter->GetState(0, &state);
  return state;
}

bool CGraphChain::RunToEnd(DWORD msTimeout, int count) {
  if (FAILED(Run())) return false;
  return m_pSink != nullptr && m_pSink->WaitForEndOfStream(count, msTimeout);
}

HRESULT CGraphChain::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

void CGraphChain::Teardown() {
  if (m_pFilter != nullptr) {
    // A sink that blocks or holds would keep the worker from leaving, and
    // calls a test installed may refer to what the test has let go.
    if (m_pSink != nullptr) {
      m_pSink->CallAtReceiveEnd(nullptr);
      m_pSink->CallAtBeginFlush(nullptr);
      m_pSink->BlockReceive(false);
      m_pSink->HoldSamples(false);
      m_pSink->ReleaseHeld();
    }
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

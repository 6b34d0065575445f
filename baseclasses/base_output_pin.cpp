#include "baseclasses/base_output_pin.h"

CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);  // refuses another output pin
  if (FAILED(hr)) return hr;
  hr = pPin->QueryInterface(IID_IMemInputPin, m_pInputPin.PutVoid());
  if (FAILED(hr)) {
    // A query that failed may still have written to its out-parameter.
    m_pInputPin.Detach();
    return hr;
  }
  return m_pInputPin ? S_OK : E_NOINTERFACE;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin.Get(), m_pAllocator.Put());
}

namespace {

// Sizes the allocator and hands it to the peer; the allocator stays the
// caller's to release on failure.
HRESULT OfferAllocator(CBaseOutputPin* pPin, IMemInputPin* pPeer, IMemAllocator* pAlloc,
                       const ALLOCATOR_PROPERTIES& required) {
  ALLOCATOR_PROPERTIES prop = required;
  const HRESULT hr = pPin->DecideBufferSize(pAlloc, &prop);
  if (FAILED(hr)) return hr;
  return pPeer->NotifyAllocator(pAlloc, FALSE);
}

}  // namespace

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES required{};
  pPin->GetAllocatorRequirements(&required);  // a peer may have none
  if (required.cbAlign == 0) required.cbAlign = 1;

  CComPtr<IMemAllocator> pAlloc;
  HRESULT hr = pPin->GetAllocator(pAlloc.Put());
  if (SUCCEEDED(hr) && pAlloc) {
    hr = OfferAllocator(this, pPin, pAlloc.Get(), required);
    if (SUCCEEDED(hr)) {
      *ppAlloc = pAlloc.Detach();
      return S_OK;
    }
  }

  hr = InitAllocator(pAlloc.Put());
  if (SUCCEEDED(hr) && !pAlloc) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    hr = OfferAllocator(this, pPin, pAlloc.Get(), required);
    if (SUCCEEDED(hr)) *ppAlloc = pAlloc.Detach();
  }
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator.Reset();
  }
  m_pInputPin.Reset();
  return CBasePin::BreakConnect();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

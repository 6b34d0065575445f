/*
 * Connects to a downstream input pin, settles the allocator both share, and pushes samples and
 * stream notifications to it. CheckConnect obtains the peer's IMemInputPin, CompleteConnect then
 * negotiates the allocator through it, and Active commits that allocator before GetDeliveryBuffer
 * can hand out samples. Samples go through m_pInputPin, while notifications go through the peer's
 * IPin in m_Connected. BreakConnect gives up both the allocator and the peer's interface.
 */
#include "platform/base/base_output_pin.h"

CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);  // refuses another output pin
  if (FAILED(hr)) return hr;
  // A pointer can be left from an attempt that failed after this step, so it goes before the query
  // overwrites it.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    return hr;
  }
  return m_pInputPin ? S_OK : E_NOINTERFACE;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

namespace {

// Sizes the allocator and hands it to the peer; the allocator stays the
// caller's to release on failure.
HRESULT OfferAllocator(CBaseOutputPin* pPin, IMemInputPin* pPeer, IMemAllocator* pAlloc,
                       const ALLOCATOR_PROPERTIES& required) {
  // DecideBufferSize may change its copy, so a second offer still starts from the peer's own
  // requirements.
  ALLOCATOR_PROPERTIES prop = required;
  const HRESULT hr = pPin->DecideBufferSize(pAlloc, &prop);
  if (FAILED(hr)) return hr;
  return pPeer->NotifyAllocator(pAlloc, FALSE);
}

void ReleaseAllocator(IMemAllocator** ppAlloc) {
  if (*ppAlloc) (*ppAlloc)->Release();
  *ppAlloc = nullptr;
}

}  // namespace

// Tries the peer's allocator first and one from InitAllocator second. With a CMemInputPin peer,
// GetAllocator gives VFW_E_NO_ALLOCATOR and the requirements stay zero but for cbAlign 1, so the
// second is offered. On failure *ppAlloc is NULL and the second attempt's error is returned.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES required{};
  pPin->GetAllocatorRequirements(&required);  // a peer may have none
  if (required.cbAlign == 0) required.cbAlign = 1;

  HRESULT hr = pPin->GetAllocator(ppAlloc);
  if (SUCCEEDED(hr) && *ppAlloc) {
    hr = OfferAllocator(this, pPin, *ppAlloc, required);
    if (SUCCEEDED(hr)) return S_OK;
  }
  ReleaseAllocator(ppAlloc);

  hr = InitAllocator(ppAlloc);
  // Success with no pointer would otherwise reach OfferAllocator as a NULL allocator.
  if (SUCCEEDED(hr) && !*ppAlloc) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    hr = OfferAllocator(this, pPin, *ppAlloc, required);
    if (SUCCEEDED(hr)) return S_OK;
  }
  ReleaseAllocator(ppAlloc);
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // The peer may hold its own reference, so releasing ours need not end the allocator;
    // decommitting makes a GetBuffer that waits on it return.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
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

// Stream notifications travel downstream, so an output pin is not a valid target for them.
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

/*
 * Keeps the flushing and end-of-stream flags that calls from the upstream pin set, and drops them
 * with the connection. The flags are only recorded here; a derived Receive has to test them
 * itself.
 */
#include "platform/base/base_input_pin.h"

CBaseInputPin::CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

// Clearing both flags here lets the next connection start fresh even if this one broke between
// BeginFlush and EndFlush.
HRESULT CBaseInputPin::BreakConnect() {
  ReleaseAllocator();
  m_bFlushing = false;
  m_bAtEndOfStream = false;
  return CBasePin::BreakConnect();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bAtEndOfStream = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() {
  m_bAtEndOfStream = true;
  return S_OK;
}

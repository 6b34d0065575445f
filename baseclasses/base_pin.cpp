/*
 * Connects two pins and settles the media type that flows between them. Connect goes through
 * AgreeMediaType, which either calls AttemptConnection with a full type or lets TryMediaTypes feed
 * it candidates from an enumerator; ReceiveConnection is the answering half, run on the peer. Both
 * halves fill m_Connected and m_mt under the pin lock with the filter stopped, and a failure after
 * the peer is recorded clears both again. Derived pins steer the outcome through the virtual
 * hooks.
 */
#include "baseclasses/base_pin.h"

#include <cwchar>
#include <new>

#include "baseclasses/base_filter.h"
#include "baseclasses/enum_media_types.h"

namespace {

// A type check that did not say S_OK refuses the type; the vague answers
// become the one code a graph understands as "not this type".
HRESULT TypeRefusal(HRESULT hr) {
  // SUCCEEDED also catches S_FALSE, which would otherwise reach Connect's caller as a success
  // although nothing was connected. E_OUTOFMEMORY, for one, passes through unchanged.
  if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) return VFW_E_TYPE_NOT_ACCEPTED;
  return hr;
}

}  // namespace

CBasePin::CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_dir(dir), m_pLock(pLock),
      m_pFilter(pFilter) {
  // Only a failure is written, so an error that is already in *phr is not overwritten by success
  // here.
  if (FAILED(AMGetWideString(pName ? pName : L"", m_pName.Put())) && phr) *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
  return m_pFilter != nullptr ? m_pFilter->AddRef() : CUnknown::NonDelegatingAddRef();
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
  return m_pFilter != nullptr ? m_pFilter->Release() : CUnknown::NonDelegatingRelease();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType mt;
  if (pmt && FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  return AgreeMediaType(pReceivePin, pmt ? &mt : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  // A full type gets a single attempt and its own error code. A partial type, or none, only
  // narrows the enumerated candidates, and if none of them connects the answer is
  // VFW_E_NO_ACCEPTABLE_TYPES, whatever the single attempts returned.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  // The peer's preferences first, then ours.
  for (int pass = 0; pass < 2; ++pass) {
    CComPtr<IEnumMediaTypes> pEnum;
    const HRESULT hr = pass == 0 ? pReceivePin->EnumMediaTypes(pEnum.Put()) : EnumMediaTypes(pEnum.Put());
    // A side without an enumerator costs only its own pass; the loop still goes on to the other.
    if (FAILED(hr) || !pEnum) continue;
    if (SUCCEEDED(TryMediaTypes(pReceivePin, pmt, pEnum.Get()))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  if (FAILED(pEnum->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* pCandidate = nullptr;
    ULONG fetched = 0;
    // Anything but S_OK with exactly one type ends the walk. That includes VFW_E_ENUM_OUT_OF_SYNC:
    // a list that changes midway is not started again.
    if (pEnum->Next(1, &pCandidate, &fetched) != S_OK || fetched != 1 || !pCandidate) break;
    CMediaType candidate;
    const HRESULT hrCopy = candidate.Set(*pCandidate);
    // The fetched type is ours to free. Freeing it before hrCopy is looked at covers the failing
    // path as well.
    DeleteMediaType(pCandidate);
    if (FAILED(hrCopy)) return hrCopy;
    if (pmt && !candidate.MatchesPartial(pmt)) continue;
    if (SUCCEEDED(AttemptConnection(pReceivePin, &candidate))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    // BreakConnect runs even when CheckConnect itself failed, so an override must cope with little
    // or nothing having been set up. It also runs once per failed attempt: three refused
    // candidates mean three rounds of CheckConnect and BreakConnect.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr != S_OK) {
    BreakConnect();
    return TypeRefusal(hr);
  }
  hr = SetMediaType(pmt);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // Recorded before the call, so that ConnectedTo already names the peer while ReceiveConnection
  // and CompleteConnect run.
  m_Connected = CComPtr<IPin>(pReceivePin);
  hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) return S_OK;
    // The peer took the connection: it must not keep a half of it.
    pReceivePin->Disconnect();
  }
  // Reached when the peer refused and when our own CompleteConnect failed. hr still holds that
  // first failure, as the results of Disconnect and BreakConnect are not kept.
  BreakConnect();
  m_Connected.Reset();
  m_mt.InitMediaType();
  return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType mt;
  if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return TypeRefusal(hr);
  }
  // On this side the peer is recorded before SetMediaType, on the connecting side only after it;
  // an override of SetMediaType cannot rely on either state.
  m_Connected = CComPtr<IPin>(pConnector);
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (SUCCEEDED(hr)) return S_OK;
  // The peer is dropped before BreakConnect here, but after it in AttemptConnection and
  // Disconnect, so an override of BreakConnect must accept a null GetConnected().
  m_Connected.Reset();
  BreakConnect();
  m_mt.InitMediaType();
  return hr;
}

// Only this side lets go. The peer keeps its own record and reference until Disconnect is called
// on it too.
HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_Connected) return S_FALSE;
  // A pin that cannot let go stays connected rather than half torn down.
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected.Reset();
  m_mt.InitMediaType();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  *pPin = CComPtr<IPin>(m_Connected.Get()).Detach();
  return *pPin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  // On success the caller owns the copy, format block included, and has to free it.
  return CopyMediaType(pmt, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = CComPtr<IBaseFilter>(m_pFilter).Detach();
  pInfo->dir = m_dir;
  pInfo->achName[0] = L'\0';
  if (m_pName) {
    // wcsncpy writes no terminator when the name fills the space, hence the explicit one below.
    // Longer names are cut to MAX_PIN_NAME - 1 characters.
    std::wcsncpy(pInfo->achName, m_pName.Get(), MAX_PIN_NAME - 1);
    pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* Id) {
  return AMGetWideString(m_pName ? m_pName.Get() : L"", Id);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt;
  if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = CComPtr<IEnumMediaTypes>(new (std::nothrow) CEnumMediaTypes(this, nullptr)).Detach();
  // The enumerator starts with no references: the CComPtr takes the first and Detach passes it to
  // the caller. A failed allocation shows up here as null.
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                               double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

// No quality message is ever passed on, so the sink is not kept.
HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl*) { return S_OK; }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  const HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // Two outputs or two inputs cannot be joined, so the peer's direction has to differ from ours.
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

// Any code other than S_OK and E_OUTOFMEMORY reads as the end of the list in
// CEnumMediaTypes::Next, so a pin that keeps this default enumerates as empty.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

bool CBasePin::IsStopped() const { return m_pFilter == nullptr || m_pFilter->IsStopped(); }

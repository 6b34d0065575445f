/*
 * Walks a pin's media types by index, asking the pin for each one as it is needed instead of
 * storing a list. The position and the version seen are guarded by m_Lock; Next, Skip and Clone
 * refuse to go on once the pin's version differs, and Reset brings the two level again. Next hands
 * out separate copies that the caller owns.
 */
#include "baseclasses/enum_media_types.h"

#include <new>

#include "baseclasses/base_pin.h"
#include "baseclasses/media_type.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pClone)
    : CUnknown(L"CEnumMediaTypes", nullptr), m_pPin(pPin), m_Version(pPin->GetMediaTypeVersion()) {
  // The clone takes over the version the original saw, not the pin's latest, so a change the
  // original would report is reported by the clone too.
  if (pClone) {
    m_Position = pClone->m_Position;
    m_Version = pClone->m_Version;
  }
}

CEnumMediaTypes::~CEnumMediaTypes() = default;

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::OutOfSync() const { return m_Version != m_pPin->GetMediaTypeVersion(); }

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                                ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  // Without a count the caller could not tell how many of several entries were filled.
  if (!pcFetched && cMediaTypes != 1) return E_POINTER;
  if (pcFetched) *pcFetched = 0;
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  // Hand out nothing rather than a short list that looks like the end.
  const auto takeBack = [&](HRESULT hr) {
    for (ULONG i = 0; i < fetched; ++i) {
      DeleteMediaType(ppMediaTypes[i]);
      ppMediaTypes[i] = nullptr;
    }
    // Two types fetched from position 2 leave it at 4; taking them back returns it to 2, so a
    // repeated call starts at the same type.
    m_Position -= static_cast<int>(fetched);
    return hr;
  };
  while (fetched < cMediaTypes) {
    CMediaType mt;
    const HRESULT hrType = m_pPin->GetMediaType(m_Position, &mt);
    // A type that could not be made for want of memory is a failure, not
    // the end of the list.
    if (hrType == E_OUTOFMEMORY) return takeBack(hrType);
    if (hrType != S_OK) break;
    AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
    if (!pmt) return takeBack(E_OUTOFMEMORY);
    ppMediaTypes[fetched++] = pmt;
    ++m_Position;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  for (ULONG i = 0; i < cMediaTypes; ++i) {
    CMediaType mt;
    // The list has no known length, so each type is made just to see whether it exists. Skip(5)
    // from the start of three types stops at position 3 with S_FALSE.
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
    ++m_Position;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
  CAutoLock lock(&m_Lock);
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = CComPtr<IEnumMediaTypes>(new (std::nothrow) CEnumMediaTypes(m_pPin.Get(), this)).Detach();
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

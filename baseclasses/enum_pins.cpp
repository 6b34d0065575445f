/*
 * Walks a filter's pins by index up to its pin count. Next, Skip and Clone first check that the
 * filter's pin version is still the one remembered, since an index may mean another pin after a
 * change; Reset adopts the current version and starts over. Position and version are used under
 * m_Lock.
 */
#include "baseclasses/enum_pins.h"

#include <new>
#include <utility>

#include "baseclasses/base_filter.h"
#include "baseclasses/base_pin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pClone)
    : CUnknown(L"CEnumPins", nullptr), m_pFilter(pFilter), m_Version(pFilter->GetPinVersion()) {
  if (pClone) {
    // Position and version are copied as a pair, because the position only has meaning for the
    // version it was reached under.
    m_Position = pClone->m_Position;
    m_Version = pClone->m_Version;
  }
}

CEnumPins::~CEnumPins() = default;

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::OutOfSync() const { return m_Version != m_pFilter->GetPinVersion(); }

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  if (!pcFetched && cPins != 1) return E_POINTER;
  if (pcFetched) *pcFetched = 0;
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  const int count = m_pFilter->GetPinCount();
  ULONG fetched = 0;
  while (fetched < cPins && m_Position < count) {
    CBasePin* pPin = m_pFilter->GetPin(m_Position);
    if (!pPin) {
      // The filter could not make its pins: out of memory, not the end of
      // the list; nothing of this call is handed out.
      for (ULONG i = 0; i < fetched; ++i) CComPtr<IPin>().Attach(std::exchange(ppPins[i], nullptr));  // handed back
      // The position goes back with the pins, so a later call begins where this one did.
      m_Position -= static_cast<int>(fetched);
      return E_OUTOFMEMORY;
    }
    ++m_Position;
    // The CComPtr adds a reference and Detach leaves it with the caller, who must release the pin.
    ppPins[fetched] = CComPtr<IPin>(pPin).Detach();
    ++fetched;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cPins ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG cPins) {
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  const ULONG left = static_cast<ULONG>(m_pFilter->GetPinCount() - m_Position);
  // The comparison is made before the cast to int, so a huge cPins never reaches it. With five
  // pins and position 3, Skip(2) and Skip(4) both end at 5, the first with S_OK, the second with
  // S_FALSE.
  if (cPins > left) {
    m_Position += static_cast<int>(left);
    return S_FALSE;
  }
  m_Position += static_cast<int>(cPins);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
  CAutoLock lock(&m_Lock);
  m_Position = 0;
  m_Version = m_pFilter->GetPinVersion();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CAutoLock lock(&m_Lock);
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = CComPtr<IEnumPins>(new (std::nothrow) CEnumPins(m_pFilter.Get(), this)).Detach();
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

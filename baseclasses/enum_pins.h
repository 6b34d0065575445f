// The pin enumerator that CBaseFilter::EnumPins hands out. It walks the
// filter's GetPin and reports VFW_E_ENUM_OUT_OF_SYNC once the set of pins
// has changed since it was made or last Reset.
#pragma once

#include "baseclasses/com_ptr.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CBaseFilter;

class CEnumPins final : public IEnumPins, public CUnknown {
 public:
  // Holds a reference on the filter; a clone starts where pClone stands.
  CEnumPins(CBaseFilter* pFilter, const CEnumPins* pClone);
  ~CEnumPins() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

 private:
  bool OutOfSync() const;

  const CComPtr<CBaseFilter> m_pFilter;
  CCritSec m_Lock;  // guards the position and version
  int m_Position = 0;
  LONG m_Version;
};

// The media type enumerator that CBasePin::EnumMediaTypes hands out. It walks
// the pin's GetMediaType(0, 1, ...) up to the first answer other than S_OK
// and reports VFW_E_ENUM_OUT_OF_SYNC once the pin's types have changed.
#pragma once

#include "baseclasses/com_ptr.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CBasePin;

class CEnumMediaTypes final : public IEnumMediaTypes, public CUnknown {
 public:
  // Holds a reference on the pin; a clone starts where pClone stands.
  CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pClone);
  ~CEnumMediaTypes() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Each type handed out is made with CreateMediaType; the caller deletes it.
  HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                 ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool OutOfSync() const;

  const CComPtr<CBasePin> m_pPin;
  CCritSec m_Lock;  // guards the position and version
  int m_Position = 0;
  LONG m_Version;
};

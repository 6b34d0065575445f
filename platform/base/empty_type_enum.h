// The media type enumerator of a pin that proposes no type of its own: an
// input pin that takes what the connecting pin offers.
#pragma once

#include "platform/base/com_object.h"

class CEmptyTypeEnum final : public CComObject<IEnumMediaTypes> {
 public:
  STDMETHODIMP Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) override {
    if (ppTypes == nullptr) return E_POINTER;
    if (pcFetched != nullptr) *pcFetched = 0;
    return cTypes == 0 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG cTypes) override { return cTypes == 0 ? S_OK : S_FALSE; }
  STDMETHODIMP Reset() override { return S_OK; }
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new CEmptyTypeEnum();
    return S_OK;
  }

 protected:
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) return static_cast<IEnumMediaTypes*>(this);
    return nullptr;
  }
};

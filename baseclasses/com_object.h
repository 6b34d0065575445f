// A plain COM object that is never aggregated: a pin, enumerator or
// allocator handed between filters. The object says which interface answers
// an identifier (Find); CRefCounted adds the reference count and the delete
// at the last Release. It starts with no reference, as every object does:
// its creator takes the first (WithCreatorReference). It is not a module
// object: one that is (the class factory) adds CBaseObject.
#pragma once

#include "baseclasses/unknown.h"
#include "platform/platform.h"

template <class... Interfaces>
class CComObject : public CRefCounted, public Interfaces... {
 public:
  CComObject() : CRefCounted(nullptr) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = Find(riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();  // through the interface, so that a derived double sees it
    return S_OK;
  }
  ULONG RefCount() const { return static_cast<ULONG>(m_cRef.load()); }

 protected:
  ~CComObject() override = default;
  // The interface pointer that answers riid (IID_IUnknown included), cast
  // from this; NULL when the object has no such interface.
  virtual void* Find(REFIID riid) = 0;
};

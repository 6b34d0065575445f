// The reference count and QueryInterface of a plain COM object that is not
// aggregated: a pin or enumerator handed between filters. The object says
// which interface answers an identifier (Find); this adds the reference,
// the null checks and the delete at the last Release. The count is atomic:
// graph threads and workers add and drop references at once.
#pragma once

#include <atomic>

#include "platform/platform.h"

template <class... Interfaces>
class CComObject : public Interfaces... {
 public:
  CComObject() = default;
  CComObject(const CComObject&) = delete;
  CComObject& operator=(const CComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = Find(riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG c = --m_cRef;
    if (c == 0) delete this;
    return c;
  }
  ULONG RefCount() const { return m_cRef.load(); }

 protected:
  virtual ~CComObject() = default;
  // The interface pointer that answers riid (IID_IUnknown included), cast
  // from this; NULL when the object has no such interface.
  virtual void* Find(REFIID riid) = 0;

 private:
  std::atomic<ULONG> m_cRef{1};
};

// Holds one reference to a COM object, with COM's rules: constructing from
// a raw pointer adds a reference; Attach takes one over without adding;
// Detach hands it back and CopyTo hands out a reference of its own; Put,
// for out-parameters, releases what was held before the call fills it. The reference goes at the end of the scope, so
// no path counts its Release calls by hand.
//
//   CComPtr<IAsyncReader> reader;
//   HRESULT hr = pSource->AcquireReader(reader.Put());
//   if (FAILED(hr)) return hr;  // nothing to release on any way out
#pragma once

#include <utility>

#include "platform/platform.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  explicit CComPtr(T* p) : m_p(p) {  // adds a reference
    if (m_p != nullptr) m_p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
  CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  CComPtr& operator=(CComPtr other) {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~CComPtr() { Reset(); }

  // Drops the reference held, if any; what the object's Release answered
  // (0 when that was its last reference, or nothing was held).
  ULONG Reset() {
    T* old = std::exchange(m_p, nullptr);
    return old != nullptr ? old->Release() : 0;
  }
  // Drops what is held and takes over the reference p carries.
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  // Hands the reference held to the caller; holds nothing after.
  T* Detach() { return std::exchange(m_p, nullptr); }
  // Stores a reference of the caller's own in *pp (NULL when nothing is
  // held); this keeps its own.
  template <class U>
  void CopyTo(U** pp) const {
    *pp = m_p;
    if (m_p != nullptr) m_p->AddRef();
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For out-parameters: drops what is held first.
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // QueryInterface for U into pOther; E_POINTER when nothing is held.
  template <class U>
  HRESULT As(const IID& iid, CComPtr<U>* pOther) const {
    if (m_p == nullptr) return E_POINTER;
    return m_p->QueryInterface(iid, pOther->PutVoid());
  }

 private:
  T* m_p = nullptr;
};

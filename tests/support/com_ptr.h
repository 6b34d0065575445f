// Holds one reference to a COM object and releases it at the end of its scope.
#pragma once

#include "platform/platform.h"

#include <utility>

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : m_p(p) {}  // takes the reference it is given
  ComPtr(const ComPtr& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Drops what is held and takes the reference it is given, if any.
  void Reset(T* p = nullptr) {
    if (T* old = std::exchange(m_p, p)) old->Release();
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For out-parameters: drops what is held first.
  T** Out() {
    Reset();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  template <class U>
  HRESULT As(const IID& iid, ComPtr<U>* pOther) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iid, pOther->OutVoid());
  }

 private:
  T* m_p = nullptr;
};

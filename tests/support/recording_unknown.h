// A controlling IUnknown for tests of aggregation and delegation: it records
// every call made on it and owns nothing, so it can live on the stack.
#pragma once

#include <atomic>

#include "platform/platform.h"

class CRecordingUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++m_cQueryInterface;
    m_iidLastQuery = riid;
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cAddRef - m_cRelease); }
  ULONG STDMETHODCALLTYPE Release() override {
    return static_cast<ULONG>(m_cAddRef - ++m_cRelease);
  }

  LONG QueryInterfaceCalls() const { return m_cQueryInterface; }
  LONG AddRefCalls() const { return m_cAddRef; }
  LONG ReleaseCalls() const { return m_cRelease; }
  IID LastQueriedInterface() const { return m_iidLastQuery; }

 private:
  std::atomic<LONG> m_cQueryInterface{0};
  std::atomic<LONG> m_cAddRef{0};
  std::atomic<LONG> m_cRelease{0};
  IID m_iidLastQuery{};
};

// A real memory allocator (CLSID_MemoryAllocator) behind a gate that can
// refuse Commit with a chosen code; everything else is the real
// allocator's. For the state changes that fail when an allocator cannot be
// committed.
#pragma once

#include <atomic>

#include "platform/platform.h"

class CGatedAllocator : public IMemAllocator {
 public:
  // NULL when no memory allocator can be created.
  static CGatedAllocator* Create();

  void FailCommit(HRESULT hr) { m_hrCommit = hr; }
  int CommitCalls() const { return m_cCommits; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
    return m_pInner->SetProperties(pRequest, pActual);
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override {
    return m_pInner->GetProperties(pProps);
  }
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override { return m_pInner->Decommit(); }
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                         DWORD dwFlags) override {
    return m_pInner->GetBuffer(ppBuffer, pStart, pEnd, dwFlags);
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override {
    return m_pInner->ReleaseBuffer(pBuffer);
  }

 private:
  explicit CGatedAllocator(IMemAllocator* pInner) : m_pInner(pInner) {}
  virtual ~CGatedAllocator() { m_pInner->Release(); }

  std::atomic<ULONG> m_cRef{1};
  IMemAllocator* const m_pInner;
  std::atomic<HRESULT> m_hrCommit{S_OK};
  std::atomic<int> m_cCommits{0};
};

/*
 * Keeps the allocator named by the upstream pin and feeds batches of samples one by one to the
 * derived pin's Receive. A mutex guards just the allocator pointer; replacing or dropping it swaps
 * the pointer inside the lock and releases the old one after.
 */
#include "platform/base/mem_input_pin.h"

#include <utility>

HRESULT STDMETHODCALLTYPE CMemInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  *ppAllocator = nullptr;
  return VFW_E_NO_ALLOCATOR;
}

HRESULT STDMETHODCALLTYPE CMemInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (pAllocator == nullptr) return E_POINTER;
  // Takes the new reference before locking; after the swap it holds the previous allocator,
  // released on return.
  CComPtr<IMemAllocator> pOld(pAllocator);
  {
    std::lock_guard<std::mutex> lock(m_AllocatorLock);
    std::swap(pOld, m_pAllocator);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CMemInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                                        LONG* nSamplesProcessed) {
  if (pSamples == nullptr || nSamplesProcessed == nullptr) return E_POINTER;
  *nSamplesProcessed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < nSamples && hr == S_OK; ++i) {
    hr = Receive(pSamples[i]);
    // S_FALSE ends the loop yet counts as processed: if the second of three samples returns it,
    // the count is 2.
    if (SUCCEEDED(hr)) ++*nSamplesProcessed;
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE CMemInputPin::ReceiveCanBlock() { return S_FALSE; }

IMemAllocator* CMemInputPin::NotifiedAllocator() const {
  std::lock_guard<std::mutex> lock(m_AllocatorLock);
  return m_pAllocator.Get();
}

void CMemInputPin::ReleaseAllocator() {
  CComPtr<IMemAllocator> pAllocator;
  {
    std::lock_guard<std::mutex> lock(m_AllocatorLock);
    pAllocator = std::move(m_pAllocator);
  }
}

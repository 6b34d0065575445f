/*
 * Makes the gated allocator around a real one, counts its references and decides in Commit whether
 * the call gets through.
 */
#include "tests/support/gated_allocator.h"

CGatedAllocator* CGatedAllocator::Create() {
  IMemAllocator* pInner = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, reinterpret_cast<void**>(&pInner))))
    return nullptr;
  return new CGatedAllocator(pInner);
}

STDMETHODIMP CGatedAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGatedAllocator::Release() {
  // Kept in a local, as the member is gone after delete.
  const ULONG c = --m_cRef;
  if (c == 0) delete this;
  return c;
}

STDMETHODIMP CGatedAllocator::Commit() {
  // Refused commits count too; only a failure code stops the call from reaching the real
  // allocator.
  ++m_cCommits;
  const HRESULT hr = m_hrCommit;
  return FAILED(hr) ? hr : m_pInner->Commit();
}

/*
 * Answers buffer negotiation from stored property sets: the preset grant, the last request, and
 * the properties in force, which stay zero until a SetProperties call succeeds.
 */
#include "tests/support/allocator_double.h"

CAllocatorDouble* CAllocatorDouble::Create() { return WithCreatorReference(new CAllocatorDouble()); }

void CAllocatorDouble::Grant(const ALLOCATOR_PROPERTIES& granted) {
  m_Granted = granted;
  m_bGrantSet = true;
}

void* CAllocatorDouble::Find(REFIID riid) {
  return riid == IID_IUnknown || riid == IID_IMemAllocator ? static_cast<IMemAllocator*>(this) : nullptr;
}

STDMETHODIMP CAllocatorDouble::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                             ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
  // Counted and recorded before the preset failure is looked at, so a refused request still shows
  // in LastRequest. A call with a null argument has already returned and is not counted.
  ++m_cSetCalls;
  m_Request = *pRequest;
  if (FAILED(m_hrSet)) return m_hrSet;
  m_Current = m_bGrantSet ? m_Granted : *pRequest;
  *pActual = m_Current;
  return S_OK;
}

STDMETHODIMP CAllocatorDouble::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == nullptr) return E_POINTER;
  *pProps = m_Current;
  return S_OK;
}

STDMETHODIMP CAllocatorDouble::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                         DWORD) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  // Commit changes no state here, so this is the answer even after a commit.
  return VFW_E_NOT_COMMITTED;
}

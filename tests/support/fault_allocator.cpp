/*
 * Passes allocator calls on to a real memory allocator and puts the failures a test asked for in
 * front of it. GetBuffer takes a call number under m_Lock and checks it against the two Fault
 * records, which the setters write under the same lock; a call that is not due goes to the real
 * allocator. Refusing Commit works through atomics, without the lock.
 */
#include "tests/support/fault_allocator.h"

#include <chrono>

CFaultAllocator* CFaultAllocator::Create() {
  CComPtr<IMemAllocator> pInner;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              pInner.PutVoid())))
    return nullptr;
  return WithCreatorReference(new CFaultAllocator(std::move(pInner)));
}

CFaultAllocator::~CFaultAllocator() {
  m_Failing.clear();  // before the real allocator, as the samples came after it
  m_pInner.Reset();
}

// Numbers run from the allocator's creation, not from this setting: after three calls (0 to 2),
// fromCall 3 hits the next one. With once false, 4 and later fail too; a negative fromCall turns
// the fault off.
void CFaultAllocator::FailGetBuffer(int fromCall, HRESULT hr, bool once) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_GetBuffer.fromCall = fromCall;
  m_GetBuffer.hr = hr;
  m_GetBuffer.once = once;
}

void CFaultAllocator::FailGetPointer(int fromCall, bool once) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_GetPointer.fromCall = fromCall;
  m_GetPointer.once = once;
}

int CFaultAllocator::GetBufferCalls() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_cCalls;
}

bool CFaultAllocator::WaitForCalls(int count, DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Called.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return m_cCalls >= count; });
}

// A count of 1 is the reference m_Failing keeps; more means a taker still holds the sample. Also
// true when no failing sample was handed out.
bool CFaultAllocator::FailingSamplesReleased() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (const CComPtr<CMediaSampleDouble>& p : m_Failing)
    if (p->RefCount() != 1) return false;
  return true;
}

void* CFaultAllocator::Find(REFIID riid) {
  return riid == IID_IUnknown || riid == IID_IMemAllocator ? static_cast<IMemAllocator*>(this) : nullptr;
}

STDMETHODIMP CFaultAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  return m_pInner->SetProperties(pRequest, pActual);
}
STDMETHODIMP CFaultAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  return m_pInner->GetProperties(pProps);
}
STDMETHODIMP CFaultAllocator::Commit() {
  ++m_cCommits;
  const HRESULT hr = m_hrCommit;
  return FAILED(hr) ? hr : m_pInner->Commit();
}
STDMETHODIMP CFaultAllocator::Decommit() { return m_pInner->Decommit(); }
STDMETHODIMP CFaultAllocator::ReleaseBuffer(IMediaSample* pBuffer) { return m_pInner->ReleaseBuffer(pBuffer); }

STDMETHODIMP CFaultAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart,
                                        REFERENCE_TIME* pEnd, DWORD dwFlags) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  std::unique_lock<std::mutex> lock(m_Lock);
  // Counted before the outcome is known, so WaitForCalls also sees a caller about to block in the
  // real allocator.
  const int call = m_cCalls++;
  m_Called.notify_all();
  // Checked first, so this fault wins when both are due.
  if (m_GetBuffer.Due(call)) return m_GetBuffer.hr;
  if (m_GetPointer.Due(call)) {
    ALLOCATOR_PROPERTIES props = {};
    m_pInner->GetProperties(&props);
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(props.cbBuffer);
    pSample->FailGetPointer(E_FAIL);
    m_Failing.emplace_back(pSample);  // a reference of ours, to see it released
    *ppBuffer = pSample;
    return S_OK;
  }
  lock.unlock();  // the real allocator may wait for a free sample
  return m_pInner->GetBuffer(ppBuffer, pStart, pEnd, dwFlags);
}

/*
 * Wraps the native file source so that a test can make its reads, length queries, flushes and
 * allocator requests fail on demand, and can see afterwards what was called. The COM overrides
 * count the call, answer a configured refusal if there is one and otherwise hand over to
 * CFileSource. ReadAt matches each read against the fault list, shortens it, lets CFileSource
 * copy, and then puts the fault's code in place of the result. The fault list, the read record and
 * the counters share m_RecordLock, which is free again before CFileSource is called.
 */
#include "tests/support/memory_source.h"

CMemorySource::~CMemorySource() = default;

CMemorySource* CMemorySource::Create(std::vector<BYTE> bytes) {
  auto* p = WithCreatorReference(new CMemorySource());
  p->SetBytes(std::move(bytes));
  return p;
}

CMemorySource* CMemorySource::OpenFile(const std::string& path, std::string* pError) {
  CComPtr<CMemorySource> p;
  // The smart pointer owns the creator's reference while the file is opened, so a failed open lets
  // the object go on return; on success Detach passes that same reference to the caller.
  p.Attach(WithCreatorReference(new CMemorySource()));
  if (p->OpenPath(path, pError)) return p.Detach();
  return nullptr;
}

// Takes m_RecordLock, which is not recursive. AddRef and Release come through here too, so nothing
// that touches this object's references may run while the lock is held.
void CMemorySource::Count(int Counts::*field) {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  ++(m_Counts.*field);
}

// ---- configuration and observation

void CMemorySource::AddReadFault(const ReadFault& fault) {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_Faults.push_back(fault);
  // ReadAt tests this flag without the lock and takes the lock only when it is set.
  m_bHasFaults = true;
}

void CMemorySource::FailReadAt(LONGLONG llPosition, HRESULT hr, int times) {
  AddReadFault(ReadFault{llPosition, -1, hr, 0, times});
}

void CMemorySource::ShortReadAt(LONGLONG llPosition, LONG lBytes, int times) {
  AddReadFault(ReadFault{llPosition, -1, S_FALSE, lBytes, times});
}

void CMemorySource::ClearReadFaults() {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_Faults.clear();
  m_bHasFaults = false;
}

void CMemorySource::GrantBuffers(LONG cbBuffer, LONG cBuffers) {
  m_cbGrant = cbBuffer;
  m_cGrant = cBuffers;
}

void CMemorySource::UseAllocator(IMemAllocator* pAllocator) {
  m_pAllocator = CComPtr<IMemAllocator>(pAllocator);
}

std::vector<CMemorySource::ReadRecord> CMemorySource::Reads() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return m_Reads;
}

void CMemorySource::ClearReads() {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_Reads.clear();
}

CMemorySource::Counts CMemorySource::GetCounts() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  Counts counts = m_Counts;
  // The read count lives in an atomic of its own, so that ReadAt can count without the lock; it
  // joins the other counters only in this copy.
  counts.syncRead = m_cSyncRead.load();
  return counts;
}

// ---- the reading, with faults and the record

HRESULT CMemorySource::ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) {
  ++m_cSyncRead;
  bool faulted = false;
  HRESULT hrFault = S_OK;
  LONG wanted = lLength;
  // Reads go unlocked unless faults are set: benchmarks replay many of them.
  if (m_bHasFaults) {
    std::lock_guard<std::mutex> lock(m_RecordLock);
    // The first matching fault in the order added wins. A used-up fault stays in the list but is
    // passed over, and a negative remaining is never counted down.
    for (ReadFault& f : m_Faults) {
      if (f.remaining == 0) continue;
      const bool exact = f.llPosition == llPosition && (f.lLength < 0 || f.lLength == lLength);
      // For an any-length fault at 1000 the range is 1000 to 1004. A read of 4096 bytes at 0 holds
      // it and meets the fault; a read of 1002 bytes at 0 ends inside it and goes through as
      // normal.
      const LONGLONG faultEnd = f.llPosition + (f.lLength < 0 ? 4 : f.lLength);
      const bool holds = !exact && lLength > 0 && llPosition <= f.llPosition &&
                         faultEnd <= llPosition + lLength;
      if (!exact && !holds) continue;
      if (exact && f.remaining > 0) --f.remaining;
      hrFault = f.hr;
      // The bytes ahead of the fault are still delivered: a read at 0 with a fault at 1000 that
      // copies 0 bytes asks for 1000. An exact match has nothing ahead, so lBytesCopied alone
      // counts. The sum stays 64-bit until it is known to be below lLength.
      const LONGLONG before = f.llPosition - llPosition;
      const LONGLONG copies = before + f.lBytesCopied;
      wanted = copies < lLength ? LONG(copies) : lLength;
      faulted = true;
      break;
    }
  }
  HRESULT hr = CFileSource::ReadAt(llPosition, wanted, pBuffer, pCopied);
  // A range that is no range stays refused whatever fault was set.
  if (faulted && hr != E_INVALIDARG) hr = hrFault;
  // The record keeps the length the caller asked for, not the shortened one, with the code the
  // caller gets. Entries are added after the read, so reads from several threads appear in the
  // order they finish.
  if (m_bRecordReads) {
    std::lock_guard<std::mutex> lock(m_RecordLock);
    m_Reads.push_back(ReadRecord{llPosition, lLength, hr});
  }
  return hr;
}

// ---- counted calls

STDMETHODIMP CMemorySource::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAsyncReader) {
    if (ppv == nullptr) return E_POINTER;
    if (m_bOmitReader) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    Count(&Counts::queryReader);
  }
  return CFileSource::QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CMemorySource::AddRef() {
  Count(&Counts::addRef);
  return CFileSource::AddRef();
}

STDMETHODIMP_(ULONG) CMemorySource::Release() {
  Count(&Counts::release);
  return CFileSource::Release();
}

STDMETHODIMP CMemorySource::BeginFlush() {
  // Counted before the refusal, so a flush that is made to fail still shows in the counts.
  Count(&Counts::beginFlush);
  if (FAILED(m_hrBeginFlush)) return m_hrBeginFlush;
  return CFileSource::BeginFlush();
}

STDMETHODIMP CMemorySource::EndFlush() {
  Count(&Counts::endFlush);
  return CFileSource::EndFlush();
}

STDMETHODIMP CMemorySource::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                             IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  Count(&Counts::requestAllocator);
  if (FAILED(m_hrAllocator)) return m_hrAllocator;
  // Overrides go into a copy, so the caller's properties stay as they were passed. A grant of 0,
  // the default, leaves the requested value.
  ALLOCATOR_PROPERTIES request = *pProps;
  if (m_cbGrant > 0) request.cbBuffer = m_cbGrant;
  if (m_cGrant > 0) request.cBuffers = m_cGrant;
  return CFileSource::RequestAllocator(m_pAllocator ? m_pAllocator.Get() : pPreferred, &request,
                                       ppActual);
}

STDMETHODIMP CMemorySource::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  Count(&Counts::request);
  return CFileSource::Request(pSample, dwUser);
}

STDMETHODIMP CMemorySource::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr || pdwUser == nullptr) return E_POINTER;
  Count(&Counts::waitForNext);
  return CFileSource::WaitForNext(dwTimeout, ppSample, pdwUser);
}

STDMETHODIMP CMemorySource::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  Count(&Counts::syncReadAligned);
  return CFileSource::SyncReadAligned(pSample);
}

STDMETHODIMP CMemorySource::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  Count(&Counts::length);
  if (FAILED(m_hrLength)) return m_hrLength;
  return CFileSource::Length(pTotal, pAvailable);
}

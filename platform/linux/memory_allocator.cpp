// The memory allocator and its media samples. One lock per allocator guards
// its state and free list; a sample's properties have a lock of their own
// because a sample may be passed between threads while it is out.
#include "platform/linux/memory_allocator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "baseclasses/am_media_type.h"
#include "baseclasses/com_object.h"
#include "baseclasses/com_ptr.h"
#include "platform/linux/com.h"
#include "platform/linux/guids.h"

namespace {

std::atomic<LONG> g_cLiveAllocators{0};
std::atomic<LONG> g_cOutstandingSamples{0};
std::atomic<LONG> g_cWaitingThreads{0};
std::atomic<LONGLONG> g_llBufferBytes{0};

class CNativeMemAllocator;

class CNativeMediaSample final : public CComObject<IMediaSample> {
 public:
  // A sample waits in the free list with no reference until GetBuffer.
  CNativeMediaSample(CNativeMemAllocator* pAllocator, BYTE* pbData, LONG cbData)
      : m_pAllocator(pAllocator), m_pbData(pbData), m_cbData(cbData) {}
  ~CNativeMediaSample() { DeleteMediaType(m_pMediaType); }

  // Called by the allocator, under its lock, on a sample no one holds.
  void PrepareForUse() {
    m_bTimeSet = m_bStopSet = m_bMediaTimeSet = false;
    m_bSyncPoint = m_bPreroll = m_bDiscontinuity = false;
    m_lActual = m_cbData;
    NonDelegatingAddRef();  // the first, GetBuffer's caller's
  }
  AM_MEDIA_TYPE* TakeMediaType() {
    AM_MEDIA_TYPE* pmt = m_pMediaType;
    m_pMediaType = nullptr;
    return pmt;
  }

  bool m_bOut = false;  // handed out and not yet returned; allocator lock

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = m_pbData;
    return S_OK;
  }
  STDMETHODIMP_(LONG) GetSize() override { return m_cbData; }

  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    if (!pStart || !pEnd) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bTimeSet) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_rtStart;
    if (!m_bStopSet) {
      *pEnd = m_rtStart + 1;
      return VFW_S_NO_STOP_TIME;
    }
    *pEnd = m_rtStop;
    return S_OK;
  }
  // No start clears both; a start alone leaves the stop unset.
  STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bTimeSet = pStart != nullptr;
    m_bStopSet = pStart && pEnd;
    if (pStart) m_rtStart = *pStart;
    if (m_bStopSet) m_rtStop = *pEnd;
    return S_OK;
  }

  STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override {
    if (!pStart || !pEnd) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bMediaTimeSet) return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_llMediaStart;
    *pEnd = m_llMediaStop;
    return S_OK;
  }
  // Media times come in pairs: no start clears them, a start alone is refused.
  STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override {
    if (pStart && !pEnd) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bMediaTimeSet = pStart != nullptr;
    if (pStart) {
      m_llMediaStart = *pStart;
      m_llMediaStop = *pEnd;
    }
    return S_OK;
  }

  STDMETHODIMP IsSyncPoint() override { return Flag(m_bSyncPoint); }
  STDMETHODIMP SetSyncPoint(BOOL b) override { return SetFlag(m_bSyncPoint, b); }
  STDMETHODIMP IsPreroll() override { return Flag(m_bPreroll); }
  STDMETHODIMP SetPreroll(BOOL b) override { return SetFlag(m_bPreroll, b); }
  STDMETHODIMP IsDiscontinuity() override { return Flag(m_bDiscontinuity); }
  STDMETHODIMP SetDiscontinuity(BOOL b) override { return SetFlag(m_bDiscontinuity, b); }

  STDMETHODIMP_(LONG) GetActualDataLength() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_lActual;
  }
  STDMETHODIMP SetActualDataLength(LONG lLen) override {
    if (lLen < 0 || lLen > m_cbData) return VFW_E_BUFFER_OVERFLOW;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_lActual = lLen;
    return S_OK;
  }

  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override {
    if (!ppMediaType) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *ppMediaType = nullptr;
    if (!m_pMediaType) return S_FALSE;
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
  }
  // NULL clears the type.
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override {
    AM_MEDIA_TYPE* pNew = nullptr;
    if (pMediaType) {
      if (pMediaType->cbFormat && !pMediaType->pbFormat) return E_POINTER;
      pNew = CreateMediaType(pMediaType);
      if (!pNew) return E_OUTOFMEMORY;
    }
    AM_MEDIA_TYPE* pOld;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      pOld = m_pMediaType;
      m_pMediaType = pNew;
    }
    DeleteMediaType(pOld);
    return S_OK;
  }

 private:
  HRESULT Flag(const bool& b) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return b ? S_OK : S_FALSE;
  }
  HRESULT SetFlag(bool& b, BOOL value) {
    std::lock_guard<std::mutex> lock(m_Lock);
    b = value != FALSE;
    return S_OK;
  }
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) return static_cast<IMediaSample*>(this);
    return nullptr;
  }
  // The last reference gives the sample back to its allocator.
  void OnFinalRelease() override;

  CNativeMemAllocator* const m_pAllocator;
  BYTE* const m_pbData;
  const LONG m_cbData;

  std::mutex m_Lock;
  LONG m_lActual = 0;
  bool m_bTimeSet = false;
  bool m_bStopSet = false;
  REFERENCE_TIME m_rtStart = 0;
  REFERENCE_TIME m_rtStop = 0;
  bool m_bMediaTimeSet = false;
  LONGLONG m_llMediaStart = 0;
  LONGLONG m_llMediaStop = 0;
  bool m_bSyncPoint = false;
  bool m_bPreroll = false;
  bool m_bDiscontinuity = false;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
};

class CNativeMemAllocator final : public CComObject<IMemAllocator> {
 public:
  CNativeMemAllocator() { ++g_cLiveAllocators; }
  ~CNativeMemAllocator() {
    std::vector<CNativeMediaSample*> vSamples;
    BYTE* pbMemory = nullptr;
    TakeBuffers(vSamples, pbMemory);
    FreeBuffers(vSamples, pbMemory);
    --g_cLiveAllocators;
  }


  // Grants exactly what is asked.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                             ALLOCATOR_PROPERTIES* pActual) override {
    if (!pRequest || !pActual) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_cOutstanding) return VFW_E_BUFFERS_OUTSTANDING;
    const ALLOCATOR_PROPERTIES& r = *pRequest;
    if (r.cbAlign <= 0 || (r.cbAlign & (r.cbAlign - 1))) return VFW_E_BADALIGN;
    if (r.cBuffers < 0 || r.cbBuffer < 0 || r.cbPrefix < 0) return E_INVALIDARG;
    m_Props = r;
    m_bPropsSet = true;
    *pActual = m_Props;
    return S_OK;
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override {
    if (!pProps) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pProps = m_Props;
    return S_OK;
  }

  // Buffers that are still out from before a Decommit are used again.
  STDMETHODIMP Commit() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bPropsSet || m_Props.cBuffers == 0 || m_Props.cbBuffer == 0) return VFW_E_SIZENOTSET;
    if (m_bCommitted) return S_OK;
    if (!m_pbMemory) {
      HRESULT hr = AllocateBuffers();
      if (FAILED(hr)) return hr;
    }
    m_bCommitted = true;
    return S_OK;
  }

  // Wakes every GetBuffer waiting; the memory goes once all samples are back.
  STDMETHODIMP Decommit() override {
    std::vector<CNativeMediaSample*> vSamples;
    BYTE* pbMemory = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (!m_bCommitted) return S_OK;
      m_bCommitted = false;
      m_cvFree.notify_all();
      if (m_cOutstanding == 0) TakeBuffers(vSamples, pbMemory);
    }
    FreeBuffers(vSamples, pbMemory);
    return S_OK;
  }

  // Times and flags other than AM_GBF_NOWAIT are hints this allocator has no
  // use for.
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                         DWORD dwFlags) override {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (!m_vFree.empty()) break;
      if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      ++g_cWaitingThreads;
      m_cvFree.wait(lock);
      --g_cWaitingThreads;
    }
    CNativeMediaSample* pSample = m_vFree.back();
    m_vFree.pop_back();
    pSample->PrepareForUse();
    pSample->m_bOut = true;
    ++m_cOutstanding;
    ++g_cOutstandingSamples;
    AddRef();  // each sample out keeps its allocator alive
    *ppBuffer = pSample;
    return S_OK;
  }

  // Where a sample goes when its last reference is released. Anything else
  // (a sample of another allocator, one still referenced or already back) is
  // refused rather than corrupting the free list.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override {
    if (!pBuffer) return E_POINTER;
    AM_MEDIA_TYPE* pmt = nullptr;
    std::vector<CNativeMediaSample*> vSamples;
    BYTE* pbMemory = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      CNativeMediaSample* pSample = nullptr;
      for (CNativeMediaSample* p : m_vSamples)
        if (static_cast<IMediaSample*>(p) == pBuffer) pSample = p;
      if (!pSample || !pSample->m_bOut || pSample->RefCount() != 0) return E_INVALIDARG;
      pmt = pSample->TakeMediaType();
      pSample->m_bOut = false;
      m_vFree.push_back(pSample);
      --m_cOutstanding;
      --g_cOutstandingSamples;
      if (m_bCommitted)
        m_cvFree.notify_one();
      else if (m_cOutstanding == 0)
        TakeBuffers(vSamples, pbMemory);
    }
    DeleteMediaType(pmt);
    FreeBuffers(vSamples, pbMemory);
    Release();  // the reference the sample held; may delete this
    return S_OK;
  }

 private:
  // One block: each sample's data is aligned, its prefix just before it.
  HRESULT AllocateBuffers() {
    const ALLOCATOR_PROPERTIES& p = m_Props;
    const int64_t llStride = (int64_t(p.cbPrefix) + p.cbBuffer + p.cbAlign - 1) / p.cbAlign *
                             p.cbAlign;
    if (llStride > (INT64_MAX / 2) / p.cBuffers) return E_OUTOFMEMORY;
    const int64_t llTotal = p.cbPrefix + (p.cbAlign - 1) + llStride * p.cBuffers;
    if (uint64_t(llTotal) > SIZE_MAX / 2) return E_OUTOFMEMORY;
    auto* pbMemory = static_cast<BYTE*>(std::malloc(size_t(llTotal)));
    if (!pbMemory) return E_OUTOFMEMORY;
    const uintptr_t first = (uintptr_t(pbMemory) + p.cbPrefix + p.cbAlign - 1) &
                            ~uintptr_t(p.cbAlign - 1);
    std::vector<CNativeMediaSample*> vSamples;
    for (LONG i = 0; i < p.cBuffers; ++i) {
      BYTE* pbData = reinterpret_cast<BYTE*>(first + uintptr_t(i) * uintptr_t(llStride));
      auto* pSample = new (std::nothrow) CNativeMediaSample(this, pbData, p.cbBuffer);
      if (!pSample) {
        FreeBuffers(vSamples, pbMemory);
        return E_OUTOFMEMORY;
      }
      vSamples.push_back(pSample);
    }
    m_pbMemory = pbMemory;
    m_llMemory = llTotal;
    g_llBufferBytes += llTotal;
    m_vSamples = vSamples;
    m_vFree = vSamples;
    return S_OK;
  }
  void TakeBuffers(std::vector<CNativeMediaSample*>& vSamples, BYTE*& pbMemory) {
    vSamples.swap(m_vSamples);
    m_vFree.clear();
    pbMemory = m_pbMemory;
    m_pbMemory = nullptr;
    g_llBufferBytes -= m_llMemory;
    m_llMemory = 0;
  }
  static void FreeBuffers(std::vector<CNativeMediaSample*>& vSamples, BYTE* pbMemory) {
    for (CNativeMediaSample* p : vSamples) delete p;
    vSamples.clear();
    std::free(pbMemory);
  }
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) return static_cast<IMemAllocator*>(this);
    return nullptr;
  }

  std::mutex m_Lock;
  std::condition_variable m_cvFree;
  ALLOCATOR_PROPERTIES m_Props{};
  bool m_bPropsSet = false;
  bool m_bCommitted = false;
  LONG m_cOutstanding = 0;
  BYTE* m_pbMemory = nullptr;
  LONGLONG m_llMemory = 0;
  std::vector<CNativeMediaSample*> m_vSamples;
  std::vector<CNativeMediaSample*> m_vFree;
};

// The allocator may go with this call: nothing of the sample is touched after.
void CNativeMediaSample::OnFinalRelease() { m_pAllocator->ReleaseBuffer(this); }

}  // namespace

extern "C" {

HRESULT NativeCreateMemoryAllocator(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  CComPtr<CNativeMemAllocator> pAllocator;
  pAllocator.Attach(WithCreatorReference(new (std::nothrow) CNativeMemAllocator));
  if (!pAllocator) return E_OUTOFMEMORY;
  return pAllocator->QueryInterface(riid, ppv);
}

LONG NativeAllocatorLiveCount() { return g_cLiveAllocators; }
LONG NativeAllocatorOutstandingSamples() { return g_cOutstandingSamples; }
LONG NativeAllocatorWaitingThreads() { return g_cWaitingThreads; }
LONGLONG NativeAllocatorBufferBytes() { return g_llBufferBytes; }

}  // extern "C"

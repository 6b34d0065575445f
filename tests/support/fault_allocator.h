// An allocator that fails on demand: a real memory allocator behind it,
// with Commit refused with a chosen code, or GetBuffer failing, or handing
// out a sample whose GetPointer fails, from a chosen call on (once or every
// time). Hand it to a memory source with UseAllocator, or offer it from a
// sink.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "baseclasses/com_object.h"
#include "baseclasses/com_ptr.h"
#include "platform/platform.h"
#include "tests/support/media_sample_double.h"

class CFaultAllocator : public CComObject<IMemAllocator> {
 public:
  // NULL when no memory allocator can be made.
  static CFaultAllocator* Create();

  // Calls are counted from 0.
  void FailGetBuffer(int fromCall, HRESULT hr, bool once);
  void FailGetPointer(int fromCall, bool once);
  // Every Commit answers hr until set back to S_OK.
  void FailCommit(HRESULT hr) { m_hrCommit = hr; }

  int CommitCalls() const { return m_cCommits; }

  int GetBufferCalls() const;
  // Bounded: false when fewer calls came within msTimeout.
  bool WaitForCalls(int count, DWORD msTimeout) const;
  // Every failing sample handed out has been released by its taker.
  bool FailingSamplesReleased() const;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  void* Find(REFIID riid) override;
  explicit CFaultAllocator(CComPtr<IMemAllocator> pInner) : m_pInner(std::move(pInner)) {}
  virtual ~CFaultAllocator();

  struct Fault {
    int fromCall = -1;  // -1: none
    bool once = false;
    HRESULT hr = S_OK;
    bool Due(int call) const { return fromCall >= 0 && (once ? call == fromCall : call >= fromCall); }
  };

  CComPtr<IMemAllocator> m_pInner;
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Called;
  Fault m_GetBuffer;
  Fault m_GetPointer;
  int m_cCalls = 0;
  std::atomic<HRESULT> m_hrCommit{S_OK};
  std::atomic<int> m_cCommits{0};
  std::vector<CComPtr<CMediaSampleDouble>> m_Failing;  // one reference each, ours
};

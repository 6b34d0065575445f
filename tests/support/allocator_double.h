// An IMemAllocator that only negotiates: SetProperties records the request
// and grants chosen properties (or fails); it hands out no samples.
#pragma once

#include <atomic>

#include "baseclasses/com_object.h"
#include "platform/platform.h"

class CAllocatorDouble : public CComObject<IMemAllocator> {
 public:
  static CAllocatorDouble* Create();

  // Grant exactly these; unset, the request is granted as asked.
  void Grant(const ALLOCATOR_PROPERTIES& granted);
  void FailSetProperties(HRESULT hr) { m_hrSet = hr; }

  int SetPropertiesCalls() const { return m_cSetCalls; }
  const ALLOCATOR_PROPERTIES& LastRequest() const { return m_Request; }

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override { return S_OK; }
  STDMETHODIMP Decommit() override { return S_OK; }
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return S_OK; }

 private:
  void* Find(REFIID riid) override;
  CAllocatorDouble() = default;
  virtual ~CAllocatorDouble() = default;

  bool m_bGrantSet = false;
  ALLOCATOR_PROPERTIES m_Granted = {};
  ALLOCATOR_PROPERTIES m_Request = {};
  ALLOCATOR_PROPERTIES m_Current = {};
  HRESULT m_hrSet = S_OK;
  int m_cSetCalls = 0;
};

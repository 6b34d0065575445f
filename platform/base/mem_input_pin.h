// The IMemInputPin side of an input pin that an upstream pin pushes samples
// to: it keeps the allocator the upstream pin chose (it has none of its own
// to offer) and takes several samples as that many Receive calls. Both
// kinds of input pin of the project use it: the base classes' pins of a
// filter (CBaseInputPin) and the tools' sinks, which belong to no filter
// (CSinkPin). The pin that derives from it supplies IUnknown and Receive.
#pragma once

#include <mutex>

#include "platform/base/com_ptr.h"
#include "platform/platform.h"

class CMemInputPin : public IMemInputPin {
 public:
  // No allocator of its own: VFW_E_NO_ALLOCATOR, the upstream pin brings one.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
  // Keeps the allocator (the one kept before goes); E_POINTER for NULL.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;  // E_NOTIMPL
  // Receive for each sample, until one is not S_OK.
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                            LONG* nSamplesProcessed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;  // S_FALSE

  // The allocator NotifyAllocator kept, not counted; NULL when none.
  IMemAllocator* NotifiedAllocator() const;

 protected:
  CMemInputPin() = default;
  ~CMemInputPin() = default;
  // Lets go of the allocator as the connection breaks.
  void ReleaseAllocator();

 private:
  // A leaf: allocators are released outside it, as a release may call back.
  mutable std::mutex m_AllocatorLock;
  CComPtr<IMemAllocator> m_pAllocator;
};

// An input pin that takes samples pushed through IMemInputPin: it keeps the
// allocator the upstream pin chose, proposes no types of its own (the
// connecting pin offers them), and holds the flushing and end-of-stream
// state that BeginFlush, EndFlush and EndOfStream change. A derived pin says
// which types it takes (CheckMediaType) and what it does with a sample. It
// serves a filter's pins and, with no filter, the sinks at the end of the
// tools' chain (CSinkPin).
#pragma once

#include <atomic>
#include <mutex>

#include "baseclasses/base_pin.h"
#include "baseclasses/com_ptr.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                LPCWSTR pName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  // IID_IMemInputPin, then as CBasePin.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // No types of its own: VFW_S_NO_MORE_ITEMS.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  // Lets go of the allocator and clears the flushing and end-of-stream
  // state, then as CBasePin.
  HRESULT BreakConnect() override;

  // Flushing from BeginFlush to EndFlush; EndFlush also clears the end of
  // the stream. A derived pin that overrides them calls these. S_OK.
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  // Marks the end of the stream; S_OK.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  // --- IMemInputPin
  // No allocator of its own: VFW_E_NO_ALLOCATOR, the upstream pin brings one.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
  // Keeps the allocator (the one kept before goes); E_POINTER for NULL.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;  // E_NOTIMPL
  // Called on the upstream pin's delivering thread, no lock of this pin held;
  // S_OK for more, S_FALSE or a failure to stop the delivery.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override = 0;
  // Receive for each sample, until one is not S_OK.
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                            LONG* nSamplesProcessed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;  // S_FALSE

  bool IsFlushing() const { return m_bFlushing.load(); }
  bool IsAtEndOfStream() const { return m_bAtEndOfStream.load(); }
  // The allocator NotifyAllocator kept, not counted; NULL when none.
  IMemAllocator* NotifiedAllocator() const;

 private:
  // A leaf: allocators are released outside it, as a release may call back.
  mutable std::mutex m_AllocatorLock;
  CComPtr<IMemAllocator> m_pAllocator;
  std::atomic<bool> m_bFlushing{false};
  std::atomic<bool> m_bAtEndOfStream{false};
};

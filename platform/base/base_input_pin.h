// An input pin of a filter that takes samples pushed through IMemInputPin
// (CMemInputPin: the allocator the upstream pin chose, several samples as
// that many Receive calls): it proposes no types of its own (the connecting
// pin offers them), and holds the flushing and end-of-stream state that
// BeginFlush, EndFlush and EndOfStream change. A derived pin says which
// types it takes (CheckMediaType) and what it does with a sample.
#pragma once

#include <atomic>

#include "platform/base/base_pin.h"
#include "platform/base/mem_input_pin.h"

class CBaseInputPin : public CBasePin, public CMemInputPin {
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

  // --- IMemInputPin, as CMemInputPin
  // Called on the upstream pin's delivering thread, no lock of this pin held;
  // S_OK for more, S_FALSE or a failure to stop the delivery.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override = 0;

  bool IsFlushing() const { return m_bFlushing.load(); }
  bool IsAtEndOfStream() const { return m_bAtEndOfStream.load(); }

 private:
  std::atomic<bool> m_bFlushing{false};
  std::atomic<bool> m_bAtEndOfStream{false};
};

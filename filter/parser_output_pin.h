// The output pin: negotiates the connection downstream, forwards
// end-of-stream and flushes for the filter, and is the filter's seeking
// surface. Samples do not pass through it: the filter hands the worker's
// samples straight to the downstream IMemInputPin it obtained here.
#pragma once

#include <cstdint>

#include "baseclasses/base_classes.h"

class CParserFilterBase;

class CParserOutputPin final : public CBaseOutputPin, public CSourceSeeking {
 public:
  CParserOutputPin(const WCHAR* pObjectName, CParserFilterBase* pParser, HRESULT* phr,
                   LPCWSTR pName);
  ~CParserOutputPin() override;

  // IID_IMediaSeeking here; IID_IMediaPosition is not offered.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Counts go to the filter, as the other pin's do.
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override { return CBasePin::NonDelegatingAddRef(); }
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override {
    return CBasePin::NonDelegatingRelease();
  }

  // E_INVALIDARG while the input is unconnected; else the filter's
  // CheckTransform, then exactly the types GetMediaType offers, every other
  // type refused with VFW_E_TYPE_NOT_ACCEPTED.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // The 19-byte record at position 0, the 30-byte Layer-3 record at 1.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

  // Under the filter's state lock, then the pin lock: a connection is made
  // or broken wholly before or after a state change.
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  // The downstream pin's side of the connection, then this one.
  void DisconnectBoth();
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;

  // The stream's duration, once its index is built or started: start 0,
  // stop at the end.
  void SetSeekingRange(REFERENCE_TIME rtDuration);
  // The exact duration in place of an estimate: a stop at or past the end
  // stays at the end. true when the duration changed.
  bool UpdateDuration(REFERENCE_TIME rtDuration);
  // The stop and the rate as they stand, for the worker (leaf lock only).
  void ReadStopAndRate(REFERENCE_TIME* prtStop, double* pdRate);
  // The stop the worker holds delivery to: a stop at or past the duration
  // is the stream's end (kNoStop), whatever frames an estimated duration
  // turns out to have.
  static constexpr REFERENCE_TIME kNoStop = INT64_MAX;
  REFERENCE_TIME StopPosition();
  // The end of the part a seek lands in at once: the indexed part while the
  // index is being built.
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  // Where the worker delivers; NULL while unconnected.
  IMemInputPin* DownstreamInput() const { return m_pInputPin.Get(); }

 protected:
  HRESULT ChangeStart() override;
  // The worker reads the stop before every sample: nothing to do here.
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

 private:
  REFERENCE_TIME StoredStart();
  CParserFilterBase* const m_pParser;
  // The pin lock (CBasePin's m_pLock): taken by the connection operations
  // inside the state lock, and alone by ConnectionMediaType, which a
  // downstream filter may call from inside a delivery while a Stop holds
  // the state lock and waits for that delivery.
  CCritSec m_OutputPinLock;
  // Seeks one at a time, each restarting at the start stored last; before
  // the seeking values' lock, which a seek takes inside it to read them.
  CCritSec m_SeekLock ACQUIRED_BEFORE(m_SeekingValuesLock);
  // Guards the seeking values (CSourceSeeking's m_pLock); held only while
  // they are read or written, never across a wait.
  CCritSec m_SeekingValuesLock;
};

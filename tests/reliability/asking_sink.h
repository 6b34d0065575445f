// A downstream pin that asks the upstream pin for its stop position inside
// EndOfStream, on the thread that delivers it, as a renderer does to report
// where the stream ended; everything else goes to a recording sink. The
// test can hold the end-of-stream call before the question, to line it up
// with a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/com_object.h"
#include "platform/platform.h"
#include "tests/support/recording_sink.h"

class CAskingSink : public CComObject<IPin, IMemInputPin> {
 public:
  explicit CAskingSink(CRecordingSink* pInner) : m_pInner(pInner) { m_pInner->AddRef(); }

  void HoldEndOfStream(bool hold) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bHold = hold;
    m_Changed.notify_all();
  }
  bool WaitUntilHeld(DWORD msTimeout) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return m_bHeld; });
  }
  // The answer the last question got.
  HRESULT LastAnswer() const { return m_hrAnswer.load(); }

  STDMETHODIMP EndOfStream() override {
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      m_bHeld = true;
      m_Changed.notify_all();
      m_Changed.wait(lock, [&] { return !m_bHold; });
      m_bHeld = false;
    }
    IMediaSeeking* pSeeking = nullptr;
    IPin* pPeer = m_pInner->Peer();
    HRESULT hr = pPeer == nullptr ? VFW_E_NOT_CONNECTED
                                  : pPeer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
    if (SUCCEEDED(hr)) {
      LONGLONG stop = 0;
      hr = pSeeking->GetStopPosition(&stop);
      pSeeking->Release();
    }
    m_hrAnswer = hr;
    return m_pInner->EndOfStream();
  }

  // --- the rest goes to the recording sink
  STDMETHODIMP Connect(IPin* p, const AM_MEDIA_TYPE* pmt) override { return m_pInner->Connect(p, pmt); }
  STDMETHODIMP ReceiveConnection(IPin* p, const AM_MEDIA_TYPE* pmt) override {
    return m_pInner->ReceiveConnection(p, pmt);
  }
  STDMETHODIMP Disconnect() override { return m_pInner->Disconnect(); }
  STDMETHODIMP ConnectedTo(IPin** pp) override { return m_pInner->ConnectedTo(pp); }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override { return m_pInner->ConnectionMediaType(pmt); }
  STDMETHODIMP QueryPinInfo(PIN_INFO* p) override { return m_pInner->QueryPinInfo(p); }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* p) override { return m_pInner->QueryDirection(p); }
  STDMETHODIMP QueryId(LPWSTR* p) override { return m_pInner->QueryId(p); }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override { return m_pInner->QueryAccept(pmt); }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** pp) override { return m_pInner->EnumMediaTypes(pp); }
  STDMETHODIMP QueryInternalConnections(IPin** a, ULONG* n) override {
    return m_pInner->QueryInternalConnections(a, n);
  }
  STDMETHODIMP BeginFlush() override { return m_pInner->BeginFlush(); }
  STDMETHODIMP EndFlush() override { return m_pInner->EndFlush(); }
  STDMETHODIMP NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override {
    return m_pInner->NewSegment(a, b, r);
  }
  STDMETHODIMP GetAllocator(IMemAllocator** pp) override { return m_pInner->GetAllocator(pp); }
  STDMETHODIMP NotifyAllocator(IMemAllocator* p, BOOL ro) override { return m_pInner->NotifyAllocator(p, ro); }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* p) override {
    return m_pInner->GetAllocatorRequirements(p);
  }
  STDMETHODIMP Receive(IMediaSample* p) override { return m_pInner->Receive(p); }
  STDMETHODIMP ReceiveMultiple(IMediaSample** pp, LONG n, LONG* done) override {
    return m_pInner->ReceiveMultiple(pp, n, done);
  }
  STDMETHODIMP ReceiveCanBlock() override { return m_pInner->ReceiveCanBlock(); }

 private:
  ~CAskingSink() override { m_pInner->Release(); }
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IPin) return static_cast<IPin*>(this);
    if (riid == IID_IMemInputPin) return static_cast<IMemInputPin*>(this);
    return nullptr;
  }

  CRecordingSink* m_pInner;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_bHold = false;
  bool m_bHeld = false;
  std::atomic<HRESULT> m_hrAnswer{E_UNEXPECTED};  // until asked
};

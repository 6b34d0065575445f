// A downstream pin that asks the upstream pin for its stop position inside
// EndOfStream, on the thread that delivers it, as a renderer does to report
// where the stream ended; the samples, flushes, segments and the end of the
// stream itself go on to a recording sink. The test can hold the
// end-of-stream call before the question, to line it up with a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "baseclasses/com_ptr.h"
#include "platform/platform.h"
#include "tests/support/recording_sink.h"
#include "tools/sink_pin.h"

class CAskingSink : public CSinkPin {
 public:
  explicit CAskingSink(CRecordingSink* pInner) : m_pInner(pInner) {}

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
    CComPtr<IPin> pPeer;
    CComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = ConnectedTo(pPeer.Put());
    if (SUCCEEDED(hr)) hr = pPeer.As(IID_IMediaSeeking, &pSeeking);
    if (SUCCEEDED(hr)) {
      LONGLONG stop = 0;
      hr = pSeeking->GetStopPosition(&stop);
    }
    m_hrAnswer = hr;
    return m_pInner->EndOfStream();
  }

  // --- the stream goes on to the recording sink
  STDMETHODIMP BeginFlush() override { return m_pInner->BeginFlush(); }
  STDMETHODIMP EndFlush() override { return m_pInner->EndFlush(); }
  STDMETHODIMP NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override {
    return m_pInner->NewSegment(a, b, r);
  }
  STDMETHODIMP Receive(IMediaSample* p) override { return m_pInner->Receive(p); }

 private:
  ~CAskingSink() override = default;

  const CComPtr<CRecordingSink> m_pInner;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_bHold = false;
  bool m_bHeld = false;
  std::atomic<HRESULT> m_hrAnswer{E_UNEXPECTED};  // until asked
};

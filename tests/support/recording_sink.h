// A downstream input pin with IMemInputPin that records, in order, every
// sample it receives (bytes, times, media times, flags), every flush, every
// end-of-stream and every new segment (start, stop, rate). Receive can
// answer a chosen code, block until released, or hold the samples (keeping references); a
// BeginFlush releases held samples and a blocked Receive, as a flushing
// pin does, and samples and end-of-stream that arrive while flushing are
// refused (S_FALSE) and recorded as such (kRefusedWhileFlushing).
//
// Reference counted as COM prescribes: Create hands out one reference. Safe
// to call from the graph thread, the worker and the test at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "baseclasses/com_ptr.h"
#include "platform/platform.h"
#include "tools/sink_pin.h"

class CRecordingSink : public CSinkPin {
 public:
  enum class EventKind { kSample, kRefusedWhileFlushing, kBeginFlush, kEndFlush, kEndOfStream, kNewSegment };

  struct SampleRecord {
    std::vector<BYTE> bytes;  // the actual data, as long as GetActualDataLength
    LONG lActualLength = 0;
    LONG lSize = 0;
    HRESULT hrTime = E_FAIL;  // GetTime's result: S_OK, VFW_S_NO_STOP_TIME or a failure
    REFERENCE_TIME rtStart = 0, rtStop = 0;
    HRESULT hrMediaTime = E_FAIL;
    LONGLONG llMediaStart = 0, llMediaStop = 0;
    bool bDiscontinuity = false, bSyncPoint = false, bPreroll = false;
  };

  struct SegmentRecord {
    REFERENCE_TIME tStart = 0, tStop = 0;
    double dRate = 0.0;
  };

  struct Event {
    EventKind kind;
    size_t nSample;  // index into Samples() for kSample, into Segments() for kNewSegment
  };

  static CRecordingSink* Create();
  // Sinks alive right now, to tell that a test released all it made.
  static LONG Live();

  // --- behaviour of Receive
  // Answer hr instead of S_OK, from the nth sample on (0: the first).
  void AnswerReceive(HRESULT hr, size_t fromSample = 0);
  // Block each Receive (after recording it) until ReleaseBlocked or a
  // BeginFlush; BlockReceive(false) also releases.
  void BlockReceive(bool block);
  void ReleaseBlocked();
  // Keep a reference on each received sample until BeginFlush or
  // ReleaseHeld.
  void HoldSamples(bool hold);
  void ReleaseHeld();
  // Runs call on the receiving thread at the end of every Receive (after a
  // block, if any), as a downstream filter that asks upstream for something
  // while it handles a sample. Empty: nothing.
  void CallAtReceiveEnd(std::function<void()> call);
  // Runs call at the end of every BeginFlush, EndFlush, EndOfStream or
  // NewSegment, on the thread that made it.
  void CallAtBeginFlush(std::function<void()> call);
  void CallAtEndFlush(std::function<void()> call);
  void CallAtEndOfStream(std::function<void()> call);
  void CallAtNewSegment(std::function<void()> call);
  // Bytes are recorded by default; long stress runs turn it off.
  void RecordBytes(bool record);
  // GetAllocator hands out this allocator (a reference is kept) instead of
  // leaving the choice to the upstream pin.
  void OfferAllocator(IMemAllocator* pAllocator);
  // The media type refused by ReceiveConnection and QueryAccept, if set.
  void RefuseMajorType(const GUID& majortype);

  // --- observation
  ULONG RefCount() const { return static_cast<ULONG>(m_cRef.load()); }
  // The connection's major type and subtype, and the peer (not counted;
  // NULL when not connected).
  GUID ConnectionMajorType();
  GUID ConnectionSubtype();
  IPin* Peer();
  std::vector<SampleRecord> Samples() const;
  std::vector<Event> Events() const;
  std::vector<SegmentRecord> Segments() const;
  size_t SampleCount() const;
  int EndOfStreamCount() const;
  int CountOf(EventKind kind) const;
  size_t HeldCount() const;
  bool IsBlocked() const;  // a Receive waits right now
  void Clear();            // forgets the record (not held samples)
  // Bounded waits; false when the bound passed first.
  bool WaitForEndOfStream(int count, DWORD msTimeout) const;
  bool WaitForSamples(size_t count, DWORD msTimeout) const;
  // Until count samples or an end-of-stream have come.
  bool WaitForSamplesOrEnd(size_t count, DWORD msTimeout) const;
  bool WaitUntilBlocked(DWORD msTimeout) const;

  // --- IUnknown

  // --- IPin and IMemInputPin: the stream side (CSinkPin connects)
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveCanBlock() override;

 protected:
  HRESULT CheckMediaType(const CMediaType* pmt) override;

 private:
  CRecordingSink();
  ~CRecordingSink() override;
  void ReleaseHeldLocked(std::vector<CComPtr<IMediaSample>>* pOut);

  static std::atomic<LONG> s_cLive;

  // Guards the record; the pin's flushing state changes under it too, so a
  // sample is either recorded before a flush begins or refused.
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Changed;
  std::vector<SampleRecord> m_Samples;
  std::vector<Event> m_Events;
  std::vector<SegmentRecord> m_Segments;
  int m_cEndOfStream = 0;  // the kEndOfStream events among m_Events
  std::vector<CComPtr<IMediaSample>> m_Held;
  bool m_bBlock = false;
  bool m_bHold = false;
  int m_cBlocked = 0;
  unsigned m_nReleaseGeneration = 0;
  HRESULT m_hrAnswer = S_OK;
  size_t m_nAnswerFrom = 0;
  bool m_bRefuseType = false;
  bool m_bRecordBytes = true;
  std::function<void()> m_AtReceiveEnd;
  std::function<void()> m_AtBeginFlush;
  std::function<void()> m_AtEndFlush;
  std::function<void()> m_AtEndOfStream;
  std::function<void()> m_AtNewSegment;
  GUID m_RefusedMajor{};

  CComPtr<IMemAllocator> m_pOffered;
};

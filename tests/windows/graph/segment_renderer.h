// A renderer for the parser's own output (MEDIATYPE_Audio, any subtype)
// that records in order what reaches its input: each new segment with its
// start, stop and rate, each sample's times, the flushes and the
// end-of-stream, which it reports to the graph as EC_COMPLETE, as a renderer
// does: once running, as the graph counts completions only from its run on
// (it takes samples without a clock, so a paused graph's stream may end
// before the run). It says it is a renderer, and passes the graph's seeking upstream.
// What the sample grabber's graph cannot show: where the new segments fall
// among the samples.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include "baseclasses/base_classes.h"
#include "tools/windows/graph/upstream_seeking.h"

class CSegmentRenderer;

class CSegmentRendererPin final : public CBaseInputPin {
 public:
  CSegmentRendererPin(CSegmentRenderer* pRenderer, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;

 private:
  CSegmentRenderer* m_pRenderer;
};

class CSegmentRenderer final : public CBaseFilter, public IAMFilterMiscFlags, public CUpstreamSeeking {
 public:
  enum class Kind { kNewSegment, kSample, kBeginFlush, kEndFlush, kEndOfStream };
  struct Event {
    Kind kind;
    // kNewSegment: start and stop; kSample: the media times.
    REFERENCE_TIME rtFirst = 0, rtSecond = 0;
    // kNewSegment: the rate.
    double dRate = 0.0;
    // kSample: the presentation times and the discontinuity mark.
    REFERENCE_TIME rtStart = 0, rtStop = 0;
    bool bDiscontinuity = false;
  };

  // A new renderer with one reference, or NULL.
  static CSegmentRenderer* Create();

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
  IPin* Input() { return &m_Pin; }
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

  std::vector<Event> Events() const;
  void Clear();
  // The events of one kind.
  size_t CountOf(Kind kind) const;

 private:
  friend class CSegmentRendererPin;
  CSegmentRenderer();
  ~CSegmentRenderer() override = default;
  IPin* SeekingInput() override { return &m_Pin; }
  void Record(const Event& e);
  // The end of stream reported to the graph now if running, else at the run.
  void EndOfStreamReached();
  // A flush takes back an end of stream not yet reported.
  void Flushed();
  void NotifyComplete();

  CCritSec m_FilterLock;
  CSegmentRendererPin m_Pin;
  mutable std::mutex m_RecordLock;
  std::vector<Event> m_Events;
  // Under m_CompleteLock: whether running, and an end of stream that came
  // before the run.
  std::mutex m_CompleteLock;
  bool m_bRunning = false;
  bool m_bCompletePending = false;
};

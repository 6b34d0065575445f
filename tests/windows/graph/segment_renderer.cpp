/*
 * Logs, in arrival order, the stream calls made on one input pin and turns the stream's end into
 * an EC_COMPLETE for the graph. The pin's methods append events through Record, and readers take
 * them out under the same m_RecordLock. Completion runs beside that log: the pin reports an end of
 * stream or a flush, and Run, Pause and Stop set whether the completion goes out at once or waits.
 * That state has its own m_CompleteLock, and neither mutex is held while calling the base classes
 * or the graph.
 */
#include "tests/windows/graph/segment_renderer.h"

#include <algorithm>
#include <new>

namespace {
// {3D6E4A21-8C0F-4B7E-A5D2-61F09B7C3E58}
const CLSID kClsidSegmentRenderer = {0x3d6e4a21, 0x8c0f, 0x4b7e, {0xa5, 0xd2, 0x61, 0xf0, 0x9b, 0x7c, 0x3e, 0x58}};
}  // namespace

CSegmentRendererPin::CSegmentRendererPin(CSegmentRenderer* pRenderer, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Segment renderer input", pRenderer, pLock, phr, L"In"), m_pRenderer(pRenderer) {}

HRESULT CSegmentRendererPin::CheckMediaType(const CMediaType* pmt) {
  return pmt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT STDMETHODCALLTYPE CSegmentRendererPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CSegmentRenderer::Event e{CSegmentRenderer::Kind::kNewSegment, tStart, tStop, dRate};
  m_pRenderer->Record(e);
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

// The event is recorded before completion is signalled, so a test woken by EC_COMPLETE already
// finds the end of stream in the list.
HRESULT STDMETHODCALLTYPE CSegmentRendererPin::EndOfStream() {
  CBaseInputPin::EndOfStream();
  m_pRenderer->Record({CSegmentRenderer::Kind::kEndOfStream});
  m_pRenderer->EndOfStreamReached();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSegmentRendererPin::BeginFlush() {
  m_pRenderer->Record({CSegmentRenderer::Kind::kBeginFlush});
  m_pRenderer->Flushed();
  return CBaseInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE CSegmentRendererPin::EndFlush() {
  m_pRenderer->Record({CSegmentRenderer::Kind::kEndFlush});
  return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CSegmentRendererPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  CSegmentRenderer::Event e{CSegmentRenderer::Kind::kSample};
  pSample->GetMediaTime(&e.rtFirst, &e.rtSecond);
  pSample->GetTime(&e.rtStart, &e.rtStop);
  // S_FALSE is a success code meaning no discontinuity, so only a comparison with S_OK tells the
  // two answers apart.
  e.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  m_pRenderer->Record(e);
  return S_OK;
}

CSegmentRenderer::CSegmentRenderer()
    : CBaseFilter(L"Segment renderer", nullptr, &m_FilterLock, kClsidSegmentRenderer),
      m_Pin(this, &m_FilterLock, nullptr) {}

CSegmentRenderer* CSegmentRenderer::Create() {
  CSegmentRenderer* p = new (std::nothrow) CSegmentRenderer();
  // The base class starts its count at zero, so this makes the caller's one reference.
  if (p != nullptr) p->NonDelegatingAddRef();
  return p;
}

HRESULT STDMETHODCALLTYPE CSegmentRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CSegmentRenderer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_CompleteLock);
    m_bRunning = false;
    m_bCompletePending = false;
  }
  return CBaseFilter::Stop();
}

// A pending completion survives a pause, unlike a stop: an end of stream that came while paused is
// still owed to the next Run.
HRESULT STDMETHODCALLTYPE CSegmentRenderer::Pause() {
  {
    std::lock_guard<std::mutex> lock(m_CompleteLock);
    m_bRunning = false;
  }
  return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CSegmentRenderer::Run(REFERENCE_TIME tStart) {
  const HRESULT hr = CBaseFilter::Run(tStart);
  if (FAILED(hr)) return hr;
  bool bNotify = false;
  {
    // Setting the running flag and taking the pending one under one lock means an end of stream
    // racing with Run is reported once: either EndOfStreamReached sees the flag and notifies, or
    // it leaves the mark that is collected here.
    std::lock_guard<std::mutex> lock(m_CompleteLock);
    m_bRunning = true;
    bNotify = m_bCompletePending;
    m_bCompletePending = false;
  }
  if (bNotify) NotifyComplete();
  return hr;
}

void CSegmentRenderer::EndOfStreamReached() {
  {
    std::lock_guard<std::mutex> lock(m_CompleteLock);
    if (!m_bRunning) {
      m_bCompletePending = true;
      return;
    }
  }
  NotifyComplete();
}

// Without this, an end of stream received while paused and then flushed by a seek would complete
// the next run before its new samples had played.
void CSegmentRenderer::Flushed() {
  std::lock_guard<std::mutex> lock(m_CompleteLock);
  m_bCompletePending = false;
}

void CSegmentRenderer::NotifyComplete() {
  IFilterGraph* graph = GetFilterGraph();
  CComPtr<IMediaEventSink> events;
  if (graph != nullptr && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, events.PutVoid())))
    events->Notify(EC_COMPLETE, S_OK, LONG_PTR(Filter()));
}

void CSegmentRenderer::Record(const Event& e) {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_Events.push_back(e);
}

// Returns a copy, so the caller can walk it while the stream goes on appending.
std::vector<CSegmentRenderer::Event> CSegmentRenderer::Events() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return m_Events;
}

void CSegmentRenderer::Clear() {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_Events.clear();
}

size_t CSegmentRenderer::CountOf(Kind kind) const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return size_t(std::count_if(m_Events.begin(), m_Events.end(), [&](const Event& e) { return e.kind == kind; }));
}

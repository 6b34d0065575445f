#include "filter/parser_filter_base.h"

#include <chrono>
#include <new>
#include <thread>

#include "filter/parser_input_pin.h"
#include "filter/parser_output_pin.h"
#include "baseclasses/com_ptr.h"

CParserFilterBase::CParserFilterBase(IUnknown* pUnk, REFCLSID clsid, CStreamFormat* pFormat)
    : CBaseFilter(nullptr, pUnk, &m_StateLock, clsid),
      m_pFormat(pFormat),
      m_bPinsMade(false) {}

CParserFilterBase::~CParserFilterBase() {
  // The input pin (and its worker) goes first, as the pins were made.
  m_pInPin.reset();
  m_pOutPin.reset();
}

int CParserFilterBase::GetPinCount() { return 2; }

CBasePin* CParserFilterBase::GetPin(int n) {
  if (!m_bPinsMade.load(std::memory_order_acquire) && !MakePins()) return nullptr;
  if (n == 0) return m_pInPin.get();
  if (n == 1) return m_pOutPin.get();
  return nullptr;
}

bool CParserFilterBase::MakePins() {
  // Any thread may ask first (FindPin, an enumerator, Pause): the pins are
  // made once, under the state lock, and published by m_bPinsMade. This
  // runs only before the pins exist, when there is no worker yet, so no
  // Stop can hold the lock here while it waits for a worker that asks.
  CAutoLock lock(&m_StateLock);
  if (m_bPinsMade.load(std::memory_order_relaxed)) return true;
  // A pin whose name cannot be copied reports E_OUTOFMEMORY.
  HRESULT hr = S_OK;
  std::unique_ptr<CParserInputPin> pIn(new (std::nothrow) CParserInputPin(nullptr, this, &hr, L"XForm In"));
  std::unique_ptr<CParserOutputPin> pOut(
      pIn == nullptr ? nullptr : new (std::nothrow) CParserOutputPin(nullptr, this, &hr, L"XForm Out"));
  if (pOut == nullptr || FAILED(hr)) return false;
  m_pInPin = std::move(pIn);
  m_pOutPin = std::move(pOut);
  m_bPinsMade.store(true, std::memory_order_release);
  return true;
}

namespace {
bool SameId(LPCWSTR a, LPCWSTR b) {
  for (; *a == *b; ++a, ++b)
    if (*a == 0) return true;
  return false;
}
}  // namespace

HRESULT STDMETHODCALLTYPE CParserFilterBase::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  int n = -1;
  if (Id != nullptr && SameId(Id, L"In")) n = 0;
  if (Id != nullptr && SameId(Id, L"Out")) n = 1;
  if (n < 0) {
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  *ppPin = CComPtr<IPin>(GetPin(n)).Detach();
  return *ppPin != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CParserFilterBase::Pause() {
  CAutoLock lock(&m_StateLock);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) return hr;
  // Half a connection cannot stream, nor be told that nothing will come.
  if (m_bInputConnecting) return VFW_E_WRONG_STATE;
  if (m_State == State_Stopped) m_pFormat->HoldIndexing(false);
  if (m_pInPin == nullptr || !m_pInPin->IsConnected()) {
    // Nothing will ever come: tell a downstream renderer so, once.
    if (m_pOutPin != nullptr && !m_bEndOfStreamSent) {
      m_pOutPin->DeliverEndOfStream();
      m_bEndOfStreamSent = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutPin->IsConnected()) {
    m_State = State_Paused;
  } else if (m_State == State_Running) {
    hr = CBaseFilter::Pause();
  } else {
    hr = CBaseFilter::Pause();
    // A pin that failed to activate leaves the filter stopped; the worker
    // that the input pin may have started must not stream on regardless.
    if (FAILED(hr)) m_pInPin->Inactive();
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE CParserFilterBase::Stop() {
  if (OnWorkerThread()) return StopFromWorker();
  CAutoLock lock(&m_StateLock);
  return StopLocked();
}

HRESULT CParserFilterBase::StopFromWorker() {
  // A downstream filter stopping from inside a delivery: the thread holding
  // the state lock may be waiting for this very thread, so the lock is only
  // tried here. A Stop under way on that thread ends this worker too (it
  // may wait for the worker behind a seek's m_AccessLock); a holder that
  // waits for the worker itself is a Stop, a Pause starting it again (this
  // Stop comes before that Pause) or a disconnection of the stopped filter.
  // Any other holder waits for nothing of this thread and lets go soon.
  for (;;) {
    if (m_StateLock.TryLock()) {
      const HRESULT hr = StopLocked();
      m_StateLock.Unlock();
      return hr;
    }
    if (m_bStopUnderWay.load() || m_pInPin->Puller().IsWaitedForBy(m_StateLock.Owner())) return S_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HRESULT CParserFilterBase::StopLocked() {
  if (m_State == State_Stopped) return S_OK;
  if (m_pInPin == nullptr || !m_pInPin->IsConnected() || !m_pOutPin->IsConnected()) {
    m_State = State_Stopped;
    m_bEndOfStreamSent = false;
    return S_OK;
  }
  // A stopped filter reads no more of its source: the index builder parks
  // at its next read until the next Pause.
  m_pFormat->HoldIndexing(true);
  // From here until the state is Stopped this thread may wait for the
  // worker; a Stop the worker makes meanwhile returns at once.
  m_bStopUnderWay = true;
  // The worker has left before the output pin lets go of its allocator.
  m_pInPin->Inactive();
  m_pOutPin->Inactive();
  m_State = State_Stopped;
  m_bEndOfStreamSent = false;
  m_bStopUnderWay = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CParserFilterBase::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  const HRESULT hr = CBaseFilter::JoinFilterGraph(pGraph, pName);
  if (SUCCEEDED(hr)) m_pEventGraph.store(pGraph);
  return hr;
}

void CParserFilterBase::OnFinalRelease() {
  if (!OnWorkerThread()) {
    CBaseFilter::OnFinalRelease();
    return;
  }
  m_pInPin->Puller().DestroyOwnerOnUnwind();
}

bool CParserFilterBase::OnWorkerThread() const {
  return m_bPinsMade.load(std::memory_order_acquire) && m_pInPin->Puller().IsWorkerThread();
}

void CParserFilterBase::SetInputReady(bool bReady) {
  CAutoLock lock(&m_InputReadyLock);
  m_bInputReady = bReady;
}

void CParserFilterBase::NotifyGraph(long ev, LONG_PTR param1, LONG_PTR param2) {
  IFilterGraph* pGraph = m_pEventGraph.load();
  CComPtr<IMediaEventSink> pSink;
  if (pGraph != nullptr && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, pSink.PutVoid())) && pSink)
    pSink->Notify(ev, param1, param2);
}

void CParserFilterBase::StreamFailed(HRESULT hr) {
  // As the runtime's own sources report a failed read: the application
  // hears of it through the graph, and the renderers finish.
  NotifyGraph(EC_ERRORABORT, LONG_PTR(hr), 0);
  m_pOutPin->DeliverEndOfStream();
}

void CParserFilterBase::IndexCompleted() { PublishDuration(false); }

void CParserFilterBase::PublishDuration(bool bConnecting) {
  bool bChanged = false;
  {
    CAutoLock lock(&m_DurationLock);
    bool bExact = false;
    const REFERENCE_TIME rtDuration = m_pFormat->Duration(&bExact);
    if (bConnecting) {
      m_pOutPin->SetSeekingRange(rtDuration);
      m_bDurationPublished = true;
    } else if (m_bDurationPublished) {
      bChanged = m_pOutPin->UpdateDuration(rtDuration);
    }
  }
  // The application asks for the duration again; no filter lock is held.
  if (bChanged) NotifyGraph(EC_LENGTH_CHANGED, 0, 0);
}

REFERENCE_TIME CParserFilterBase::AvailableEnd() {
  {
    CAutoLock lock(&m_InputReadyLock);
    if (!m_bInputReady) return -1;
  }
  return m_pFormat->AvailableEnd();
}

HRESULT CParserFilterBase::CheckInputType(const CMediaType* pmt) { return m_pFormat->CheckInput(pmt); }

// The output types are the format's own offer, which the output pin matches
// exactly: what is left to check is that the input is still accepted.
HRESULT CParserFilterBase::CheckTransform(const CMediaType* pmtIn, const CMediaType*) {
  const HRESULT hr = m_pFormat->CheckInput(pmtIn);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CParserFilterBase::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  return m_pFormat->DecideBuffers(pAlloc, pProps);
}

HRESULT CParserFilterBase::GetMediaType(int iPosition, CMediaType* pMediaType) {
  return m_pFormat->OfferMediaType(iPosition, pMediaType);
}

HRESULT CParserFilterBase::FillSample(IAsyncReader* pReader, IMediaSample* pSample) {
  return m_pFormat->Fill(pReader, pSample);
}

void CParserFilterBase::FillFailed(HRESULT hr) {
  if (m_pFormat->ReadFailed()) StreamFailed(hr);
}

HRESULT CParserFilterBase::RestartAt(REFERENCE_TIME rtStart) {
  if (m_pInPin == nullptr) return m_pFormat->IsSeekable() ? E_UNEXPECTED : S_FALSE;
  // A seek from inside the worker's own call (a sample callback) cannot wait
  // for the worker: it restarts there when the call returns. The worker runs
  // only while connected with the stream made.
  if (OnWorkerThread()) return m_pInPin->Puller().RestartFromWorker(rtStart);
  // The whole restart is one operation on the worker: a Stop or a Pause that
  // comes meanwhile waits for it, so a seek can neither restart the worker
  // of a stopped filter nor move the cursor under a run that has just
  // begun, and the stream cannot be released under it. The filter lock is
  // not held while the worker is awaited, so graph threads (and a
  // downstream filter asking for positions from inside Receive) go on.
  CAutoLock lock(m_pInPin->WorkerLock());
  if (!m_pFormat->IsSeekable()) return S_FALSE;
  if (!m_pInPin->IsConnected()) return E_UNEXPECTED;
  // Downstream flushed both ways around the worker's pause.
  const DWORD previous = m_pInPin->PauseForSeek();
  m_pFormat->PlaceCursor(rtStart);
  // The worker, started again, begins the new segment before its first
  // sample, a discontinuity.
  return m_pInPin->ResumeAfterSeek(previous);
}

HRESULT CParserFilterBase::BeginSegment() {
  REFERENCE_TIME rtStop = 0;
  double dRate = 1.0;
  m_pOutPin->ReadStopAndRate(&rtStop, &dRate);
  const REFERENCE_TIME rtStart = m_pFormat->BeginSegment(dRate);
  return m_pOutPin->DeliverNewSegment(rtStart, rtStop, dRate);
}

HRESULT CParserFilterBase::CheckStop() { return m_pFormat->StopAt(m_pOutPin->StopPosition()); }

HRESULT CParserFilterBase::RestartForRate() {
  if (m_pInPin == nullptr) return S_OK;
  // From inside the worker's own call the stream is the worker's to change
  // (the sample in delivery is stamped already); the flush and the new
  // segment follow when that call returns.
  if (OnWorkerThread()) {
    m_pFormat->ContinueSegment();
    return m_pInPin->Puller().NewSegmentFromWorker();
  }
  CAutoLock lock(m_pInPin->WorkerLock());
  if (!m_pFormat->IsSeekable() || !m_pInPin->IsConnected()) return S_OK;
  // After the end nothing is left to play at the new rate: the next seek or
  // run takes it, and the last frame is not sent again.
  if (m_pInPin->Puller().RunEnded()) return S_OK;
  const DWORD previous = m_pInPin->PauseForSeek();
  // A worker that does not pull starts its next run with a new segment.
  if (previous == CStreamPuller::PULL_START) m_pFormat->ContinueSegment();
  return m_pInPin->ResumeAfterSeek(previous);
}

HRESULT CParserFilterBase::BreakConnect(PIN_DIRECTION dir) {
  if (dir != PINDIR_INPUT) return S_OK;
  // The index stops being built (no completion comes after this), then the
  // stream goes.
  m_pFormat->Disconnect();
  CAutoLock lock(&m_DurationLock);
  m_bDurationPublished = false;
  return S_OK;
}

HRESULT CParserFilterBase::CompleteConnect(PIN_DIRECTION dir, IPin*) {
  if (dir != PINDIR_INPUT) return S_OK;
  m_pFormat->Listen(this);
  if (m_pFormat->Connect()) {
    PublishDuration(true);
    RestartAt(0);
  }
  return S_OK;
}

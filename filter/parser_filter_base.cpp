#include "filter/parser_filter_base.h"

#include <chrono>
#include <new>
#include <thread>

#include "filter/parser_input_pin.h"
#include "filter/parser_output_pin.h"
#include "baseclasses/com_ptr.h"

CParserFilterBase::CParserFilterBase(IUnknown* pUnk, REFCLSID clsid)
    : CBaseFilter(nullptr, pUnk, &m_StateLock, clsid),
      m_bEndOfStreamSent(FALSE),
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
  if (m_pInPin == nullptr || !m_pInPin->IsConnected()) {
    // Nothing will ever come: tell a downstream renderer so, once.
    if (m_pOutPin != nullptr && !m_bEndOfStreamSent) {
      m_pOutPin->DeliverEndOfStream();
      m_bEndOfStreamSent = TRUE;
    }
    m_State = State_Paused;
  } else if (!m_pOutPin->IsConnected()) {
    m_State = State_Paused;
  } else if (m_State == State_Running) {
    hr = CBaseFilter::Pause();
  } else {
    {
      CAutoLock streamLock(&m_StreamLock);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) {
      hr = CBaseFilter::Pause();
      // A pin that failed to activate leaves the filter stopped; the worker
      // that the input pin may have started must not stream on regardless.
      if (FAILED(hr)) m_pInPin->Inactive();
    }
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
    m_bEndOfStreamSent = FALSE;
    return S_OK;
  }
  // From here until the state is Stopped this thread may wait for the
  // worker; a Stop the worker makes meanwhile returns at once.
  m_bStopUnderWay = true;
  // The worker has left before the streaming lock is taken.
  m_pInPin->Inactive();
  HRESULT hr;
  {
    CAutoLock streamLock(&m_StreamLock);
    m_pOutPin->Inactive();
    hr = StopStreaming();
    if (SUCCEEDED(hr)) {
      m_State = State_Stopped;
      m_bEndOfStreamSent = FALSE;
    }
  }
  m_bStopUnderWay = false;
  return hr;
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
  // As the base's guard against a re-entrant Release from the destructor,
  // which the worker runs later.
  m_cRef = 1;
  m_pInPin->Puller().DestroyOwnerOnUnwind();
}

BOOL CParserFilterBase::OnWorkerThread() const {
  return m_bPinsMade.load(std::memory_order_acquire) && m_pInPin->Puller().IsWorkerThread();
}

void CParserFilterBase::SetInputReady(BOOL bReady) {
  CAutoLock lock(&m_InputReadyLock);
  m_bInputReady = bReady;
}

void CParserFilterBase::StreamFailed(HRESULT hr) {
  // As the runtime's own sources report a failed read: the application
  // hears of it through the graph, and the renderers finish.
  IFilterGraph* pGraph = m_pEventGraph.load();
  CComPtr<IMediaEventSink> pSink;
  if (pGraph != nullptr && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, pSink.PutVoid())) && pSink)
    pSink->Notify(EC_ERRORABORT, LONG_PTR(hr), 0);
  EndOfStream();
}

void CParserFilterBase::FillFailed(HRESULT) {}
HRESULT CParserFilterBase::StartStreaming() { return S_OK; }
HRESULT CParserFilterBase::StopStreaming() { return S_OK; }
HRESULT CParserFilterBase::AlterQuality(Quality) { return S_FALSE; }
HRESULT CParserFilterBase::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CParserFilterBase::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CParserFilterBase::Receive(IMediaSample* pSample) {
  return m_pOutPin->DownstreamInput()->Receive(pSample);
}

HRESULT CParserFilterBase::EndOfStream() {
  return m_pOutPin == nullptr ? S_OK : m_pOutPin->DeliverEndOfStream();
}

HRESULT CParserFilterBase::BeginFlush() {
  return m_pOutPin == nullptr ? S_OK : m_pOutPin->DeliverBeginFlush();
}

HRESULT CParserFilterBase::EndFlush() {
  return m_pOutPin == nullptr ? S_OK : m_pOutPin->DeliverEndFlush();
}

#include "filter/parser_input_pin.h"

#include "filter/parser_filter_base.h"
#include "filter/parser_output_pin.h"

CParserInputPin::CParserInputPin(const WCHAR* pObjectName, CParserFilterBase* pParser,
                                 HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pParser, &m_PinLock, phr, pName, PINDIR_INPUT),
      m_pParser(pParser),
      m_Puller(pParser) {}

CParserInputPin::~CParserInputPin() = default;

HRESULT CParserInputPin::Active() { return m_Puller.Active(); }

HRESULT CParserInputPin::Inactive() {
  m_Puller.Inactive();
  return S_OK;
}

HRESULT CParserInputPin::CheckConnect(IPin* pPin) {
  // Asking for IAsyncReader is the whole test of the peer.
  return m_Puller.Connect(pPin, nullptr);
}

HRESULT CParserInputPin::CheckMediaType(const CMediaType* pmt) {
  const HRESULT hr = m_pParser->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CParserOutputPin* pOut = m_pParser->OutputPin();
  if (pOut != nullptr && pOut->IsConnected())
    return m_pParser->CheckTransform(pmt, &pOut->CurrentMediaType());
  return S_OK;
}

namespace {

// Whether the filter offers this type for its output now.
bool IsOffered(CParserFilterBase* pParser, const CMediaType& mt) {
  for (int i = 0;; ++i) {
    CMediaType offered;
    if (pParser->GetMediaType(i, &offered) != S_OK) return false;
    if (offered == mt) return true;
  }
}

}  // namespace

HRESULT CParserInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pParser->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  // An output still connected from an earlier stream keeps its type: a
  // stream that does not offer it (another rate, channel count or bit rate)
  // must not be sent under it. In a graph the output is reconnected once
  // this connection is whole; without one the stream is refused.
  bool bReconnectOutput = false;
  {
    CAutoLock stateLock(m_pParser->StateLock());
    CParserOutputPin* pOut = m_pParser->OutputPin();
    if (pOut != nullptr && pOut->IsConnected() && !IsOffered(m_pParser, pOut->CurrentMediaType())) {
      if (m_pParser->GetFilterGraph() == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
      bReconnectOutput = true;
    }
  }
  hr = CBasePin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  // Only now is the index whole: the output side may look at the stream.
  m_pParser->SetInputReady(true);
  if (bReconnectOutput && FAILED(m_pParser->GetFilterGraph()->Reconnect(m_pParser->OutputPin()))) {
    // Better no output connection than one under a type that is not so.
    m_pParser->OutputPin()->DisconnectBoth();
  }
  return S_OK;
}

HRESULT CParserInputPin::BreakConnect() {
  // The output side stops looking before anything of the stream goes.
  m_pParser->SetInputReady(false);
  // A seek in progress finishes before the index it walks is freed, and the
  // worker has ended before its reader, allocator and index go.
  CAutoLock lock(WorkerLock());
  const HRESULT hr = m_Puller.Disconnect();
  m_pParser->BreakConnect(PINDIR_INPUT);
  return hr;
}

template <typename Connection>
HRESULT CParserInputPin::Connecting(Connection connect) {
  CAutoLock pinLock(&m_PinLock);
  {
    CAutoLock stateLock(m_pParser->StateLock());
    if (!m_pParser->IsStopped()) return VFW_E_NOT_STOPPED;
    m_pParser->SetInputConnecting(true);
  }
  // The probe and the scan read the source without the state lock, so
  // queries of the filter's state go on meanwhile.
  const HRESULT hr = connect();
  CAutoLock stateLock(m_pParser->StateLock());
  m_pParser->SetInputConnecting(false);
  return hr;
}

HRESULT STDMETHODCALLTYPE CParserInputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  return Connecting([&] { return CBasePin::Connect(pReceivePin, pmt); });
}

HRESULT STDMETHODCALLTYPE CParserInputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  return Connecting([&] { return CBasePin::ReceiveConnection(pConnector, pmt); });
}

HRESULT STDMETHODCALLTYPE CParserInputPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  CAutoLock pinLock(&m_PinLock);
  return CBasePin::QueryAccept(pmt);
}

HRESULT STDMETHODCALLTYPE CParserInputPin::Disconnect() {
  // The base class tests for Stopped and then breaks the connection; with
  // the filter's state lock held across both, no Pause can start the worker
  // in between on what is being released. The pin lock comes first, as in
  // every connection operation.
  CAutoLock pinLock(&m_PinLock);
  CAutoLock stateLock(m_pParser->StateLock());
  return CBasePin::Disconnect();
}

HRESULT STDMETHODCALLTYPE CParserInputPin::QueryId(LPWSTR* Id) { return AMGetWideString(L"In", Id); }

HRESULT STDMETHODCALLTYPE CParserInputPin::BeginFlush() { return m_pParser->OutputPin()->DeliverBeginFlush(); }
HRESULT STDMETHODCALLTYPE CParserInputPin::EndFlush() { return m_pParser->OutputPin()->DeliverEndFlush(); }

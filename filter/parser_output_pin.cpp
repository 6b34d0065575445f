#include "filter/parser_output_pin.h"

#include "filter/parser_filter_base.h"
#include "filter/parser_input_pin.h"

CParserOutputPin::CParserOutputPin(const WCHAR* pObjectName, CParserFilterBase* pParser,
                                   HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pParser, &m_OutputPinLock, phr, pName),
      // IMediaSeeking is one more interface of this pin: its IUnknown
      // methods go to the pin, whose QueryInterface answers IPin and
      // IMediaSeeking alike and whose counts land on the filter. With the
      // filter as owner, a query on the seeking pointer would answer as the
      // filter does and could not find IMediaSeeking again.
      // The seeking values have a lock of their own, not the filter lock: a
      // downstream filter asks for them on the worker's thread (a renderer
      // at the end of the stream asks for the stop position), while Stop
      // holds the filter lock and waits for that worker. The locks are only
      // stored here; the members are constructed before either is taken.
      CSourceSeeking(nullptr, CBaseOutputPin::GetOwner(), phr, &m_SeekingValuesLock),
      m_pParser(pParser) {}

CParserOutputPin::~CParserOutputPin() = default;

HRESULT STDMETHODCALLTYPE CParserOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Seeking in media time only: IMediaPosition is not offered, as the pin
  // base answers.
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CParserOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  CAutoLock stateLock(m_pParser->StateLock());
  return CBaseOutputPin::Connect(pReceivePin, pmt);
}

HRESULT STDMETHODCALLTYPE CParserOutputPin::Disconnect() {
  CAutoLock stateLock(m_pParser->StateLock());
  return CBaseOutputPin::Disconnect();
}

void CParserOutputPin::DisconnectBoth() {
  CComPtr<IPin> pPeer;
  {
    CAutoLock stateLock(m_pParser->StateLock());
    pPeer = CComPtr<IPin>(GetConnected());
    if (!pPeer) return;
  }
  // No lock of this filter while the peer lets go.
  pPeer->Disconnect();
  Disconnect();
}

HRESULT CParserOutputPin::CheckConnect(IPin* pPin) {
  {
    // An input still probing or indexing counts as unconnected: nothing of
    // a half-built index reaches this side.
    CAutoLock ready(m_pParser->InputReadyLock());
    if (!m_pParser->IsInputReady()) return E_UNEXPECTED;
  }
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CParserOutputPin::CheckMediaType(const CMediaType* pmt) {
  // Held while the stream is looked at, so that the input's disconnection
  // cannot release it meanwhile; nothing is called out of the filter.
  CAutoLock ready(m_pParser->InputReadyLock());
  CParserInputPin* pIn = m_pParser->InputPin();
  if (pIn == nullptr || !m_pParser->IsInputReady()) return E_INVALIDARG;
  HRESULT hr = m_pParser->CheckTransform(&pIn->CurrentMediaType(), pmt);
  if (FAILED(hr)) return hr;
  // Exactly the types offered (major type, subtype, format type and format
  // block): a downstream pin that proposes anything else, PCM say, would
  // take the frames under a label they do not carry.
  for (int i = 0;; ++i) {
    CMediaType offered;
    hr = m_pParser->GetMediaType(i, &offered);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    if (offered == *pmt) return S_OK;
  }
}

HRESULT CParserOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAutoLock ready(m_pParser->InputReadyLock());
  if (!m_pParser->IsInputReady()) return VFW_S_NO_MORE_ITEMS;
  return m_pParser->GetMediaType(iPosition, pMediaType);
}

HRESULT CParserOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  return m_pParser->DecideBufferSize(pAlloc, pProps);
}

HRESULT CParserOutputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = m_pParser->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CParserOutputPin::BreakConnect() {
  m_pParser->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT STDMETHODCALLTYPE CParserOutputPin::QueryId(LPWSTR* Id) {
  return AMGetWideString(L"Out", Id);
}

HRESULT STDMETHODCALLTYPE CParserOutputPin::Notify(IBaseFilter*, Quality) {
  // Quality messages end here; nothing is passed upstream.
  return S_OK;
}

void CParserOutputPin::SetSeekingRange(REFERENCE_TIME rtDuration) {
  // Taken although the filter is stopped here: a graph thread may read the
  // duration while the input pin connects.
  CAutoLock lock(CSourceSeeking::m_pLock);
  m_rtDuration = rtDuration;
  m_rtStart = 0;
  m_rtStop = rtDuration;
}

REFERENCE_TIME CParserOutputPin::StoredStart() {
  CAutoLock lock(CSourceSeeking::m_pLock);
  return m_rtStart;
}

HRESULT CParserOutputPin::ChangeStart() {
  // Lock order: the seek lock, then briefly the seeking values' lock to
  // read the start; the worker's lock only once that is let go. A seek from
  // inside the worker's call takes no lock: another seek may hold the seek
  // lock while it waits for that very call.
  if (m_pParser->OnWorkerThread()) return m_pParser->RestartAt(StoredStart());
  CAutoLock seek(&m_SeekLock);
  return m_pParser->RestartAt(StoredStart());
}

HRESULT CParserOutputPin::ChangeStop() { return S_OK; }

HRESULT CParserOutputPin::ChangeRate() {
  // As a seek: one at a time, none taken on the worker thread.
  if (m_pParser->OnWorkerThread()) return m_pParser->RestartForRate();
  CAutoLock seek(&m_SeekLock);
  return m_pParser->RestartForRate();
}

void CParserOutputPin::ReadStopAndRate(REFERENCE_TIME* prtStop, double* pdRate) {
  CAutoLock lock(CSourceSeeking::m_pLock);
  *prtStop = m_rtStop;
  *pdRate = m_dRateSeeking;
}

REFERENCE_TIME CParserOutputPin::StopPosition() {
  CAutoLock lock(CSourceSeeking::m_pLock);
  return m_rtStop >= m_rtDuration ? kNoStop : m_rtStop;
}

bool CParserOutputPin::UpdateDuration(REFERENCE_TIME rtDuration) {
  CAutoLock lock(CSourceSeeking::m_pLock);
  if (rtDuration == m_rtDuration) return false;
  if (m_rtStop >= m_rtDuration) m_rtStop = rtDuration;
  m_rtDuration = rtDuration;
  return true;
}

HRESULT STDMETHODCALLTYPE CParserOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  const HRESULT hr = CSourceSeeking::GetAvailable(pEarliest, pLatest);
  if (SUCCEEDED(hr) && pLatest != nullptr) {
    const REFERENCE_TIME rtAvailable = m_pParser->AvailableEnd();
    if (rtAvailable >= 0 && rtAvailable < *pLatest) *pLatest = rtAvailable;
  }
  return hr;
}

#include "tools/play_sink.h"

#include <chrono>
#include <cstring>

#include "platform/base/empty_type_enum.h"

namespace {
const WCHAR kPinName[] = L"Sink";
}  // namespace

CPlaySink* CPlaySink::Create(FILE* pOut) { return new CPlaySink(pOut); }

CPlaySink::~CPlaySink() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  if (m_pPeer != nullptr) m_pPeer->Release();
}

void* CPlaySink::Find(REFIID riid) {
  if (riid == IID_IUnknown || riid == IID_IPin) return static_cast<IPin*>(this);
  if (riid == IID_IMemInputPin) return static_cast<IMemInputPin*>(this);
  return nullptr;
}

std::vector<PlayedSample> CPlaySink::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples;
}

size_t CPlaySink::SampleCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.size();
}

LONGLONG CPlaySink::PlayedUpTo() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.empty() ? 0 : m_Samples.back().llMediaStop;
}

bool CPlaySink::WriteFailed() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bWriteFailed;
}

bool CPlaySink::WaitForEndOfStream(DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Ended.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return m_cEndOfStream > 0; });
}

std::vector<BYTE> CPlaySink::ConnectionFormat() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Format;
}

// ---- IPin

STDMETHODIMP CPlaySink::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to, it does not connect
}

STDMETHODIMP CPlaySink::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  m_Major = pmt->majortype;
  m_Sub = pmt->subtype;
  m_Format.assign(pmt->pbFormat, pmt->pbFormat + (pmt->pbFormat ? pmt->cbFormat : 0));
  pConnector->AddRef();
  m_pPeer = pConnector;
  return S_OK;
}

STDMETHODIMP CPlaySink::Disconnect() {
  IPin* pPeer = nullptr;
  IMemAllocator* pAllocator = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pPeer == nullptr) return S_FALSE;
    pPeer = m_pPeer;
    pAllocator = m_pAllocator;
    m_pPeer = nullptr;
    m_pAllocator = nullptr;
  }
  if (pAllocator != nullptr) pAllocator->Release();
  pPeer->Release();
  return S_OK;
}

STDMETHODIMP CPlaySink::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  *ppPin = m_pPeer;
  if (m_pPeer == nullptr) return VFW_E_NOT_CONNECTED;
  m_pPeer->AddRef();
  return S_OK;
}

STDMETHODIMP CPlaySink::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::memset(pmt, 0, sizeof(*pmt));
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pPeer == nullptr) return VFW_E_NOT_CONNECTED;
  pmt->majortype = m_Major;
  pmt->subtype = m_Sub;
  if (!m_Format.empty()) {
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(m_Format.size()));
    if (pmt->pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(pmt->pbFormat, m_Format.data(), m_Format.size());
    pmt->cbFormat = ULONG(m_Format.size());
  }
  return S_OK;
}

STDMETHODIMP CPlaySink::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = nullptr;
  pInfo->dir = PINDIR_INPUT;
  std::memcpy(pInfo->achName, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CPlaySink::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = PINDIR_INPUT;
  return S_OK;
}

STDMETHODIMP CPlaySink::QueryId(LPWSTR* pId) {
  if (pId == nullptr) return E_POINTER;
  *pId = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kPinName)));
  if (*pId == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*pId, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CPlaySink::QueryAccept(const AM_MEDIA_TYPE* pmt) { return pmt == nullptr ? E_POINTER : S_OK; }

STDMETHODIMP CPlaySink::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = new CEmptyTypeEnum();
  return S_OK;
}

STDMETHODIMP CPlaySink::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CPlaySink::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_bFlushing) return S_FALSE;  // the end of the stream before a seek
  ++m_cEndOfStream;
  m_Ended.notify_all();
  return S_OK;
}

STDMETHODIMP CPlaySink::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CPlaySink::EndFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bFlushing = false;
  return S_OK;
}

STDMETHODIMP CPlaySink::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// ---- IMemInputPin

STDMETHODIMP CPlaySink::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  *ppAllocator = nullptr;
  return VFW_E_NO_ALLOCATOR;  // the upstream pin brings its own
}

STDMETHODIMP CPlaySink::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (pAllocator == nullptr) return E_POINTER;
  pAllocator->AddRef();
  IMemAllocator* pOld = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    pOld = m_pAllocator;
    m_pAllocator = pAllocator;
  }
  if (pOld != nullptr) pOld->Release();
  return S_OK;
}

STDMETHODIMP CPlaySink::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CPlaySink::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  PlayedSample s = {};
  s.lLength = pSample->GetActualDataLength();
  pSample->GetTime(&s.rtStart, &s.rtStop);
  pSample->GetMediaTime(&s.llMediaStart, &s.llMediaStop);
  s.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  s.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  s.bPreroll = pSample->IsPreroll() == S_OK;
  BYTE* p = nullptr;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_bFlushing) return S_FALSE;
  m_Samples.push_back(s);
  if (m_pOut != nullptr && s.lLength > 0 && SUCCEEDED(pSample->GetPointer(&p)) && p != nullptr &&
      std::fwrite(p, 1, size_t(s.lLength), m_pOut) != size_t(s.lLength))
    m_bWriteFailed = true;
  return S_OK;
}

STDMETHODIMP CPlaySink::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nProcessed) {
  if (pSamples == nullptr || nProcessed == nullptr) return E_POINTER;
  *nProcessed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < nSamples && hr == S_OK; ++i) {
    hr = Receive(pSamples[i]);
    if (SUCCEEDED(hr)) ++*nProcessed;
  }
  return hr;
}

STDMETHODIMP CPlaySink::ReceiveCanBlock() { return S_FALSE; }

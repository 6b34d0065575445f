#include "tests/support/recording_sink.h"

#include <chrono>
#include <cstring>

#include "platform/base/empty_type_enum.h"

std::atomic<LONG> CRecordingSink::s_cLive{0};

namespace {
const WCHAR kPinName[] = L"Sink";

std::chrono::milliseconds Ms(DWORD ms) { return std::chrono::milliseconds(ms); }
}  // namespace

CRecordingSink::CRecordingSink() { ++s_cLive; }

CRecordingSink::~CRecordingSink() {
  for (IMediaSample* p : m_Held) p->Release();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  if (m_pOffered != nullptr) m_pOffered->Release();
  if (m_pPeer != nullptr) m_pPeer->Release();
  --s_cLive;
}

CRecordingSink* CRecordingSink::Create() { return new CRecordingSink(); }
LONG CRecordingSink::Live() { return s_cLive.load(); }

// ---- behaviour

void CRecordingSink::AnswerReceive(HRESULT hr, size_t fromSample) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_hrAnswer = hr;
  m_nAnswerFrom = fromSample;
}

void CRecordingSink::BlockReceive(bool block) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bBlock = block;
  if (!block) ++m_nReleaseGeneration;
  m_Changed.notify_all();
}

void CRecordingSink::ReleaseBlocked() {
  std::lock_guard<std::mutex> lock(m_Lock);
  ++m_nReleaseGeneration;
  m_Changed.notify_all();
}

void CRecordingSink::HoldSamples(bool hold) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bHold = hold;
}

void CRecordingSink::ReleaseHeldLocked(std::vector<IMediaSample*>* pOut) {
  pOut->swap(m_Held);
  m_Changed.notify_all();
}

void CRecordingSink::ReleaseHeld() {
  std::vector<IMediaSample*> held;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    ReleaseHeldLocked(&held);
  }
  for (IMediaSample* p : held) p->Release();
}

void CRecordingSink::CallAtReceiveEnd(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtReceiveEnd = std::move(call);
}

void CRecordingSink::CallAtBeginFlush(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtBeginFlush = std::move(call);
}

void CRecordingSink::RecordBytes(bool record) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bRecordBytes = record;
}

void CRecordingSink::OfferAllocator(IMemAllocator* pAllocator) {
  if (pAllocator != nullptr) pAllocator->AddRef();
  IMemAllocator* pOld = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    pOld = m_pOffered;
    m_pOffered = pAllocator;
  }
  if (pOld != nullptr) pOld->Release();
}

void CRecordingSink::RefuseMajorType(const GUID& majortype) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bRefuseType = true;
  m_RefusedMajor = majortype;
}

// ---- observation

std::vector<CRecordingSink::SampleRecord> CRecordingSink::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples;
}

std::vector<CRecordingSink::Event> CRecordingSink::Events() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Events;
}

size_t CRecordingSink::SampleCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.size();
}

int CRecordingSink::CountOf(EventKind kind) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  int n = 0;
  for (const Event& e : m_Events) n += e.kind == kind;
  return n;
}

int CRecordingSink::EndOfStreamCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_cEndOfStream;
}

size_t CRecordingSink::HeldCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Held.size();
}

bool CRecordingSink::IsBlocked() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_cBlocked > 0;
}

void CRecordingSink::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Samples.clear();
  m_Events.clear();
  m_cEndOfStream = 0;
}

bool CRecordingSink::WaitForEndOfStream(int count, DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  // Counted as they come: a recount at every wake-up would cost the square
  // of the number of samples.
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] { return m_cEndOfStream >= count; });
}

bool CRecordingSink::WaitForSamples(size_t count, DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] { return m_Samples.size() >= count; });
}

bool CRecordingSink::WaitForSamplesOrEnd(size_t count, DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] {
    return m_Samples.size() >= count || m_cEndOfStream > 0;
  });
}

bool CRecordingSink::WaitUntilBlocked(DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] { return m_cBlocked > 0; });
}

std::vector<BYTE> CRecordingSink::ConnectionFormat() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Format;
}

GUID CRecordingSink::ConnectionMajorType() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Major;
}

GUID CRecordingSink::ConnectionSubtype() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Sub;
}

// ---- IUnknown

void* CRecordingSink::Find(REFIID riid) {
  if (riid == IID_IUnknown || riid == IID_IPin) return static_cast<IPin*>(this);
  if (riid == IID_IMemInputPin) return static_cast<IMemInputPin*>(this);
  return nullptr;
}

// ---- IPin

STDMETHODIMP CRecordingSink::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to, it does not connect
}

STDMETHODIMP CRecordingSink::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (m_bRefuseType && pmt->majortype == m_RefusedMajor) return VFW_E_TYPE_NOT_ACCEPTED;
  m_Major = pmt->majortype;
  m_Sub = pmt->subtype;
  m_Format.assign(pmt->pbFormat, pmt->pbFormat + (pmt->pbFormat ? pmt->cbFormat : 0));
  pConnector->AddRef();
  m_pPeer = pConnector;
  return S_OK;
}

STDMETHODIMP CRecordingSink::Disconnect() {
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

STDMETHODIMP CRecordingSink::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  *ppPin = m_pPeer;
  if (m_pPeer == nullptr) return VFW_E_NOT_CONNECTED;
  m_pPeer->AddRef();
  return S_OK;
}

STDMETHODIMP CRecordingSink::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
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

STDMETHODIMP CRecordingSink::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = nullptr;
  pInfo->dir = PINDIR_INPUT;
  std::memcpy(pInfo->achName, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CRecordingSink::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = PINDIR_INPUT;
  return S_OK;
}

STDMETHODIMP CRecordingSink::QueryId(LPWSTR* pId) {
  if (pId == nullptr) return E_POINTER;
  *pId = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kPinName)));
  if (*pId == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*pId, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CRecordingSink::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bRefuseType && pmt->majortype == m_RefusedMajor ? S_FALSE : S_OK;
}


STDMETHODIMP CRecordingSink::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = new CEmptyTypeEnum();  // the connecting pin offers its types
  return S_OK;
}
STDMETHODIMP CRecordingSink::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CRecordingSink::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // A flushing pin drops the end as it drops samples: what ends is the
  // stream before the seek, and the one after it will end again.
  m_Events.push_back(Event{m_bFlushing ? EventKind::kRefusedWhileFlushing : EventKind::kEndOfStream, 0});
  if (!m_bFlushing) ++m_cEndOfStream;
  m_Changed.notify_all();
  return m_bFlushing ? S_FALSE : S_OK;
}

STDMETHODIMP CRecordingSink::BeginFlush() {
  std::vector<IMediaSample*> held;
  std::function<void()> atEnd;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(Event{EventKind::kBeginFlush, 0});
    m_bFlushing = true;
    ++m_nReleaseGeneration;  // a blocked Receive returns
    ReleaseHeldLocked(&held);
    atEnd = m_AtBeginFlush;
  }
  for (IMediaSample* p : held) p->Release();
  if (atEnd) atEnd();
  return S_OK;
}

STDMETHODIMP CRecordingSink::EndFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Events.push_back(Event{EventKind::kEndFlush, 0});
  m_bFlushing = false;
  m_Changed.notify_all();
  return S_OK;
}

STDMETHODIMP CRecordingSink::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Events.push_back(Event{EventKind::kNewSegment, 0});
  m_Changed.notify_all();
  return S_OK;
}

// ---- IMemInputPin

STDMETHODIMP CRecordingSink::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Lock);
  *ppAllocator = m_pOffered;
  if (m_pOffered == nullptr) return VFW_E_NO_ALLOCATOR;  // the upstream pin brings its own
  m_pOffered->AddRef();
  return S_OK;
}

STDMETHODIMP CRecordingSink::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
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

STDMETHODIMP CRecordingSink::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CRecordingSink::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  SampleRecord r;
  r.lActualLength = pSample->GetActualDataLength();
  r.lSize = pSample->GetSize();
  BYTE* p = nullptr;
  bool record;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    record = m_bRecordBytes;
  }
  if (record && SUCCEEDED(pSample->GetPointer(&p)) && p != nullptr && r.lActualLength > 0)
    r.bytes.assign(p, p + r.lActualLength);
  r.hrTime = pSample->GetTime(&r.rtStart, &r.rtStop);
  r.hrMediaTime = pSample->GetMediaTime(&r.llMediaStart, &r.llMediaStop);
  r.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  r.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  r.bPreroll = pSample->IsPreroll() == S_OK;

  std::unique_lock<std::mutex> lock(m_Lock);
  if (m_bFlushing) {
    m_Events.push_back(Event{EventKind::kRefusedWhileFlushing, 0});
    m_Changed.notify_all();
    return S_FALSE;
  }
  const size_t n = m_Samples.size();
  m_Samples.push_back(std::move(r));
  m_Events.push_back(Event{EventKind::kSample, n});
  if (m_bHold) {
    pSample->AddRef();
    m_Held.push_back(pSample);
  }
  m_Changed.notify_all();
  HRESULT hr = n >= m_nAnswerFrom ? m_hrAnswer : S_OK;
  if (m_bBlock) {
    const unsigned generation = m_nReleaseGeneration;
    ++m_cBlocked;
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return m_nReleaseGeneration != generation; });
    --m_cBlocked;
    if (m_bFlushing) hr = S_FALSE;
  }
  const std::function<void()> atEnd = m_AtReceiveEnd;
  lock.unlock();
  if (atEnd) atEnd();
  return hr;
}

STDMETHODIMP CRecordingSink::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                             LONG* nProcessed) {
  if (pSamples == nullptr || nProcessed == nullptr) return E_POINTER;
  *nProcessed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < nSamples && hr == S_OK; ++i) {
    hr = Receive(pSamples[i]);
    if (SUCCEEDED(hr)) ++*nProcessed;
  }
  return hr;
}

STDMETHODIMP CRecordingSink::ReceiveCanBlock() { return S_OK; }

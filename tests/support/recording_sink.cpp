/*
 * Implements an input pin for tests that logs the stream calls made on it and lets a test choose
 * how they are answered. m_Lock guards the log, the settings and the change of flushing state;
 * m_Changed wakes waiting tests and a blocked Receive. An accepted stream call logs under the
 * lock, copies the test's callback, gives up the lock and then runs the copy. Held samples and a
 * replaced allocator are likewise carried out of the lock before their references go.
 */
#include "tests/support/recording_sink.h"

#include <chrono>
#include <cstring>

#include "baseclasses/am_media_type.h"

std::atomic<LONG> CRecordingSink::s_cLive{0};

namespace {
std::chrono::milliseconds Ms(DWORD ms) { return std::chrono::milliseconds(ms); }
}  // namespace

CRecordingSink::CRecordingSink() { ++s_cLive; }

// Members would be destroyed after this body, so the references are dropped by hand first: once
// the count falls, this sink holds no sample or allocator.
CRecordingSink::~CRecordingSink() {
  m_Held.clear();
  m_pOffered.Reset();
  --s_cLive;
}

CRecordingSink* CRecordingSink::Create() { return WithCreatorReference(new CRecordingSink()); }
LONG CRecordingSink::Live() { return s_cLive.load(); }

// ---- the connection, through the pin's own interface

GUID CRecordingSink::ConnectionMajorType() {
  AM_MEDIA_TYPE mt;
  ConnectionMediaType(&mt);
  // Frees what the type owns; the GUID is part of the local struct and can still be read.
  FreeMediaType(mt);
  return mt.majortype;
}

GUID CRecordingSink::ConnectionSubtype() {
  AM_MEDIA_TYPE mt;
  ConnectionMediaType(&mt);
  FreeMediaType(mt);
  return mt.subtype;
}

// ConnectedTo adds a reference that pPeer drops on return, so the pointer is good only while the
// connection lasts.
IPin* CRecordingSink::Peer() {
  CComPtr<IPin> pPeer;
  ConnectedTo(pPeer.Put());
  return pPeer.Get();  // the connection holds it
}

// ---- behaviour

void CRecordingSink::AnswerReceive(HRESULT hr, size_t fromSample) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_hrAnswer = hr;
  m_nAnswerFrom = fromSample;
}

void CRecordingSink::BlockReceive(bool block) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bBlock = block;
  // Receive looks at m_bBlock on arrival, so clearing it would not free one that already waits;
  // the new generation does.
  if (!block) ++m_nReleaseGeneration;
  m_Changed.notify_all();
}

void CRecordingSink::ReleaseBlocked() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Blocking stays on: the Receive that waits now returns, the next one blocks again.
  ++m_nReleaseGeneration;
  m_Changed.notify_all();
}

void CRecordingSink::HoldSamples(bool hold) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Turning this off keeps the samples already held; ReleaseHeld or BeginFlush lets them go.
  m_bHold = hold;
}

// Call with m_Lock held and an empty vector that outlives the lock: the swap moves the references
// out without releasing a sample.
void CRecordingSink::ReleaseHeldLocked(std::vector<CComPtr<IMediaSample>>* pOut) {
  pOut->swap(m_Held);
  m_Changed.notify_all();
}

void CRecordingSink::ReleaseHeld() {
  // Locals are destroyed in reverse order, so this has to be declared before the lock.
  std::vector<CComPtr<IMediaSample>> held;  // released outside the lock
  std::lock_guard<std::mutex> lock(m_Lock);
  ReleaseHeldLocked(&held);
}

// Receive copies this after its wait, so a call set while it is blocked still runs at its end.
void CRecordingSink::CallAtReceiveEnd(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtReceiveEnd = std::move(call);
}

void CRecordingSink::CallAtBeginFlush(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtBeginFlush = std::move(call);
}

void CRecordingSink::CallAtEndFlush(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtEndFlush = std::move(call);
}

void CRecordingSink::CallAtEndOfStream(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtEndOfStream = std::move(call);
}

void CRecordingSink::CallAtNewSegment(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AtNewSegment = std::move(call);
}

void CRecordingSink::RecordBytes(bool record) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bRecordBytes = record;
}

void CRecordingSink::OfferAllocator(IMemAllocator* pAllocator) {
  // Holds the new allocator until the swap and the old one after it. NULL withdraws the offer.
  CComPtr<IMemAllocator> pOld(pAllocator);
  std::lock_guard<std::mutex> lock(m_Lock);
  std::swap(pOld, m_pOffered);
}  // the old one goes after the lock

void CRecordingSink::RefuseMajorType(const GUID& majortype) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // One type at a time: a later call replaces the earlier one.
  m_bRefuseType = true;
  m_RefusedMajor = majortype;
}

// ---- observation

std::vector<CRecordingSink::SampleRecord> CRecordingSink::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  // A copy, bytes included, so the test can walk it while samples still arrive; SampleCount spares
  // that cost.
  return m_Samples;
}

std::vector<CRecordingSink::Event> CRecordingSink::Events() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Events;
}

std::vector<CRecordingSink::SegmentRecord> CRecordingSink::Segments() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Segments;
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
  // Indexes start at 0 again, and so does the count AnswerReceive's fromSample is compared with.
  // The behaviour settings stay.
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Samples.clear();
  m_Events.clear();
  m_Segments.clear();
  m_cEndOfStream = 0;
}

bool CRecordingSink::WaitForEndOfStream(int count, DWORD msTimeout) const {
  // The condition is tested before the first wait, so an end that has already come returns true at
  // once, even with a timeout of 0.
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
  // True does not tell which of the two came; a stream shorter than count ends the wait early.
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] {
    return m_Samples.size() >= count || m_cEndOfStream > 0;
  });
}

bool CRecordingSink::WaitUntilBlocked(DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Changed.wait_for(lock, Ms(msTimeout), [&] { return m_cBlocked > 0; });
}

HRESULT CRecordingSink::CheckMediaType(const CMediaType* pmt) {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bRefuseType && pmt->majortype == m_RefusedMajor ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

// ---- IPin

STDMETHODIMP CRecordingSink::EndOfStream() {
  std::function<void()> atEnd;
  HRESULT hr;
  {
    // The flushing state changes under this lock, so the three tests of it below agree: event,
    // count and answer match.
    std::lock_guard<std::mutex> lock(m_Lock);
    // A flushing pin drops the end as it drops samples: what ends is the
    // stream before the seek, and the one after it will end again.
    m_Events.push_back(Event{IsFlushing() ? EventKind::kRefusedWhileFlushing : EventKind::kEndOfStream, 0});
    if (!IsFlushing()) ++m_cEndOfStream;
    m_Changed.notify_all();
    hr = IsFlushing() ? S_FALSE : S_OK;
    atEnd = m_AtEndOfStream;
  }
  // Runs for a refused end too. The lock must be free here: m_Lock is not recursive, and a
  // callback that used the sink's methods would deadlock.
  if (atEnd) atEnd();
  return hr;
}

STDMETHODIMP CRecordingSink::BeginFlush() {
  std::vector<CComPtr<IMediaSample>> held;
  std::function<void()> atEnd;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(Event{EventKind::kBeginFlush, 0});
    // In the same locked section as the new generation, so a Receive woken by BeginFlush finds the
    // pin flushing and answers S_FALSE.
    CSinkPin::BeginFlush();
    ++m_nReleaseGeneration;  // a blocked Receive returns
    // Its notify_all is also what wakes the blocked Receive to see the new generation.
    ReleaseHeldLocked(&held);
    atEnd = m_AtBeginFlush;
  }
  held.clear();  // outside the lock, before the call
  if (atEnd) atEnd();
  return S_OK;
}

STDMETHODIMP CRecordingSink::EndFlush() {
  std::function<void()> atEnd;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(Event{EventKind::kEndFlush, 0});
    CSinkPin::EndFlush();
    m_Changed.notify_all();
    atEnd = m_AtEndFlush;
  }
  if (atEnd) atEnd();
  return S_OK;
}

STDMETHODIMP CRecordingSink::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  std::function<void()> atEnd;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The size before the push is the index of the record pushed next: 0 for the first segment.
    // The two lines cannot change places.
    m_Events.push_back(Event{EventKind::kNewSegment, m_Segments.size()});
    m_Segments.push_back(SegmentRecord{tStart, tStop, dRate});
    m_Changed.notify_all();
    atEnd = m_AtNewSegment;
  }
  if (atEnd) atEnd();
  return S_OK;
}

// ---- IMemInputPin

STDMETHODIMP CRecordingSink::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  // Held across both lines, so OfferAllocator cannot swap the allocator between the copy and the
  // answer.
  std::lock_guard<std::mutex> lock(m_Lock);
  m_pOffered.CopyTo(ppAllocator);
  return m_pOffered ? S_OK : VFW_E_NO_ALLOCATOR;  // without one the upstream pin brings its own
}

STDMETHODIMP CRecordingSink::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  SampleRecord r;
  r.lActualLength = pSample->GetActualDataLength();
  r.lSize = pSample->GetSize();
  BYTE* p = nullptr;
  bool record;
  {
    // The flag is read under a short lock of its own, so that copying the bytes does not keep
    // tests and flushes waiting.
    std::lock_guard<std::mutex> lock(m_Lock);
    record = m_bRecordBytes;
  }
  // Without a pointer or data the bytes stay empty, while the length is still recorded as
  // reported.
  if (record && SUCCEEDED(pSample->GetPointer(&p)) && p != nullptr && r.lActualLength > 0)
    r.bytes.assign(p, p + r.lActualLength);
  r.hrTime = pSample->GetTime(&r.rtStart, &r.rtStop);
  r.hrMediaTime = pSample->GetMediaTime(&r.llMediaStart, &r.llMediaStop);
  // S_FALSE means no but is a success code, so SUCCEEDED would take it for a yes.
  r.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  r.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  r.bPreroll = pSample->IsPreroll() == S_OK;

  std::unique_lock<std::mutex> lock(m_Lock);
  // Tested after the sample was read, under the lock that also covers the recording, so a flush
  // that began meanwhile refuses it. A refused sample is not held, does not block and does not run
  // m_AtReceiveEnd.
  if (IsFlushing()) {
    m_Events.push_back(Event{EventKind::kRefusedWhileFlushing, 0});
    m_Changed.notify_all();
    return S_FALSE;
  }
  const size_t n = m_Samples.size();
  m_Samples.push_back(std::move(r));
  m_Events.push_back(Event{EventKind::kSample, n});
  if (m_bHold) {
    // While held, the sample cannot go back to its allocator, so the upstream pin may run out of
    // buffers.
    m_Held.emplace_back(pSample);
  }
  m_Changed.notify_all();
  // With AnswerReceive(hr, 2), samples 0 and 1 get S_OK and those from index 2 on get hr. Chosen
  // before the block, so a change made during it counts from the next sample.
  HRESULT hr = n >= m_nAnswerFrom ? m_hrAnswer : S_OK;
  if (m_bBlock) {
    // Waiting for a change of number, not for m_bBlock, lets one release free this call while
    // blocking stays on: noted at 4, it returns at 5, and the next sample notes 5 and waits again.
    const unsigned generation = m_nReleaseGeneration;
    ++m_cBlocked;
    m_Changed.notify_all();
    // The wait gives up m_Lock, which BeginFlush and the release methods need. The generation was
    // noted under the same lock, so no release slips in between.
    m_Changed.wait(lock, [&] { return m_nReleaseGeneration != generation; });
    --m_cBlocked;
    // The sample stays recorded as received, though the answer now says it was flushed.
    if (IsFlushing()) hr = S_FALSE;
  }
  const std::function<void()> atEnd = m_AtReceiveEnd;
  lock.unlock();
  if (atEnd) atEnd();
  return hr;
}

// S_OK means yes, Receive may block; S_FALSE would promise that it does not.
STDMETHODIMP CRecordingSink::ReceiveCanBlock() { return S_OK; }

#include "tools/play_sink.h"

#include <chrono>
#include <utility>

CPlaySink* CPlaySink::Create(FILE* pOut) { return WithCreatorReference(new CPlaySink(pOut)); }

std::vector<PlayedSample> CPlaySink::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples;
}

LONGLONG CPlaySink::PlayedUpTo() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.empty() ? 0 : m_Samples.back().llMediaStop;
}

bool CPlaySink::WriteFailed() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bWriteFailed;
}

void CPlaySink::SetSampleListener(std::function<void(const PlayedSample&)> listener) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Listener = std::move(listener);
}

bool CPlaySink::WaitForEndOfStream(DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Ended.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] { return m_cEndOfStream > 0; });
}

// ---- the stream

STDMETHODIMP CPlaySink::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (IsFlushing()) return S_FALSE;  // the end of the stream before a seek
  ++m_cEndOfStream;
  m_Ended.notify_all();
  return S_OK;
}

// The flushing state is the pin's; it changes under the sink's lock, so a
// sample or an end of the stream is either taken before a flush begins or
// not at all.
STDMETHODIMP CPlaySink::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return CSinkPin::BeginFlush();
}

STDMETHODIMP CPlaySink::EndFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return CSinkPin::EndFlush();
}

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
  if (IsFlushing()) return S_FALSE;
  m_Samples.push_back(s);
  if (m_Listener) m_Listener(s);
  if (m_pOut != nullptr && s.lLength > 0 && SUCCEEDED(pSample->GetPointer(&p)) && p != nullptr &&
      std::fwrite(p, 1, size_t(s.lLength), m_pOut) != size_t(s.lLength))
    m_bWriteFailed = true;
  return S_OK;
}


#include "tools/windows/graph/sample_recorder.h"

#include <chrono>

std::vector<RecordedSample> SampleRecorder::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples;
}

size_t SampleRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.size();
}

void SampleRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Samples.clear();
}

bool SampleRecorder::WaitForCount(size_t n, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Added.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return m_Samples.size() >= n; });
}

void SampleRecorder::WriteBytesTo(FILE* out) {
  m_bKeepBytes = false;
  m_pOut = out;
}

STDMETHODIMP SampleRecorder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP SampleRecorder::SampleCB(double, IMediaSample* pSample) {
  RecordedSample s{};
  BYTE* p = nullptr;
  const LONG length = pSample->GetActualDataLength();
  s.lLength = length;
  if (SUCCEEDED(pSample->GetPointer(&p)) && p && length > 0) {
    if (m_bKeepBytes)
      s.bytes.assign(p, p + length);
    else if (m_pOut != nullptr && std::fwrite(p, 1, size_t(length), m_pOut) != size_t(length))
      m_bWriteFailed = true;
  }
  s.hrTime = pSample->GetTime(&s.rtStart, &s.rtStop);
  s.hrMediaTime = pSample->GetMediaTime(&s.llMediaStart, &s.llMediaStop);
  s.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  s.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  s.bPreroll = pSample->IsPreroll() == S_OK;
  size_t n = 0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Samples.push_back(std::move(s));
    n = m_Samples.size() - 1;
  }
  m_Added.notify_all();
  if (m_dwDelayMs) Sleep(m_dwDelayMs);
  if (m_InSampleCB) m_InSampleCB(n);
  return S_OK;
}

STDMETHODIMP SampleRecorder::BufferCB(double, BYTE*, LONG) { return E_NOTIMPL; }

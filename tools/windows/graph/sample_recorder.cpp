/*
 * Turns each sample the grabber delivers into a RecordedSample and appends it to a list that other
 * threads read under m_Lock. The bytes go into the record or to a file; WriteBytesTo switches this
 * without taking the lock, so it has to be called before samples flow.
 */
#include "tools/windows/graph/sample_recorder.h"

#include <utility>

std::vector<RecordedSample> SampleRecorder::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples;
}

size_t SampleRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.size();
}

LONGLONG SampleRecorder::LastMediaStop() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Samples.empty() ? 0 : m_Samples.back().llMediaStop;
}

void SampleRecorder::WriteBytesTo(FILE* out) {
  m_bKeepBytes = false;
  m_pOut = out;
}

STDMETHODIMP CGrabberCallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CGrabberCallback::BufferCB(double, BYTE*, LONG) { return E_NOTIMPL; }

STDMETHODIMP SampleRecorder::SampleCB(double, IMediaSample* pSample) {
  RecordedSample s{};
  BYTE* p = nullptr;
  const LONG length = pSample->GetActualDataLength();
  s.lLength = length;
  // lLength keeps the reported length even where this test fails or the bytes go to a file, so
  // bytes may be empty beside a nonzero length.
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
  // Taken only once the record is complete, so readers are not held up by the file write or the
  // copying of the bytes.
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Samples.push_back(std::move(s));
  return S_OK;
}

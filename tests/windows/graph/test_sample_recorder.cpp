/*
 * Puts a mark on top of the tool's recorder: Clear moves m_nSkipped to the current total and
 * erases nothing, and the other methods subtract it, so after 5 samples, a Clear and 2 more, Count
 * gives 2.
 */
#include "tests/windows/graph/test_sample_recorder.h"

#include <algorithm>
#include <chrono>

std::vector<RecordedSample> CTestSampleRecorder::Samples() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  std::vector<RecordedSample> samples = m_pRecorder->Samples();
  samples.erase(samples.begin(), samples.begin() + std::min(m_nSkipped, samples.size()));
  return samples;
}

size_t CTestSampleRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_pRecorder->Count() - m_nSkipped;
}

void CTestSampleRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_nSkipped = m_pRecorder->Count();
}

bool CTestSampleRecorder::WaitForCount(size_t n, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Added.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return m_pRecorder->Count() - m_nSkipped >= n; });
}

STDMETHODIMP CTestSampleRecorder::SampleCB(double SampleTime, IMediaSample* pSample) {
  const HRESULT hr = m_pRecorder->SampleCB(SampleTime, pSample);
  size_t n = 0;
  {
    // Taken after the recorder has the sample, so a thread in WaitForCount either sees it in its
    // predicate or is already waiting when the notify comes.
    std::lock_guard<std::mutex> lock(m_Lock);
    n = m_pRecorder->Count() - 1 - m_nSkipped;
  }
  m_Added.notify_all();
  if (m_dwDelayMs) Sleep(m_dwDelayMs);
  if (m_InSampleCB) m_InSampleCB(n);
  return hr;
}

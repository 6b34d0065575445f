// The grabber's callback in the tests' playback graph: the tool's recorder
// records each sample, then this does what a test asked for around it (a
// wait that wakes as samples come, a delay that keeps the stream flowing
// while the test acts, a call on the delivering thread). Clear starts the
// record afresh; the samples before it are no longer reported.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include "tools/windows/graph/sample_recorder.h"

class CTestSampleRecorder final : public CGrabberCallback {
 public:
  explicit CTestSampleRecorder(SampleRecorder* pRecorder) : m_pRecorder(pRecorder) {}
  CTestSampleRecorder(const CTestSampleRecorder&) = delete;
  CTestSampleRecorder& operator=(const CTestSampleRecorder&) = delete;

  // The samples recorded since the last Clear.
  std::vector<RecordedSample> Samples() const;
  size_t Count() const;
  void Clear();
  // Waits until at least n samples were recorded; false after timeout ms.
  bool WaitForCount(size_t n, DWORD timeoutMs) const;
  // Makes SampleCB wait this long before it returns.
  void SetDelayPerSample(DWORD ms) { m_dwDelayMs = ms; }
  // Runs call(n) at the end of SampleCB for the nth sample recorded (from
  // 0), on the delivering thread, as a host's sample callback that acts on
  // the graph. Set it before a run; empty: nothing.
  void CallInSampleCB(std::function<void(size_t)> call) { m_InSampleCB = std::move(call); }

  // The test graph lets go of the grabber before the recorder goes.
  STDMETHODIMP SampleCB(double SampleTime, IMediaSample* pSample) override;

 private:
  SampleRecorder* const m_pRecorder;
  // m_nSkipped under m_Lock, taken before the recorder's own.
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Added;
  size_t m_nSkipped = 0;  // the samples recorded before the last Clear
  volatile DWORD m_dwDelayMs = 0;
  std::function<void(size_t)> m_InSampleCB;
};

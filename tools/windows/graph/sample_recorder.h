// The Sample Grabber's callback (ISampleGrabberCB, SampleCB mode): records
// every sample that reaches the grabber with its bytes, times and flags.
// SampleCB runs on the thread that delivers (the parser's worker), the
// readers on the test's thread, so the record has a lock.
#pragma once

#include <cstdio>

#include <mutex>
#include <vector>

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

struct RecordedSample {
  std::vector<BYTE> bytes;  // the actual data, unless they went to a file (WriteBytesTo)
  LONG lLength;             // GetActualDataLength
  HRESULT hrTime;           // GetTime's answer
  REFERENCE_TIME rtStart;
  REFERENCE_TIME rtStop;
  HRESULT hrMediaTime;  // GetMediaTime's answer
  LONGLONG llMediaStart;
  LONGLONG llMediaStop;
  bool bDiscontinuity;
  bool bSyncPoint;
  bool bPreroll;
};

// A grabber callback that lives inside the graph object that installs it:
// references are not counted, and it must outlive the grabber that calls
// it. SampleCB mode only.
class CGrabberCallback : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override;  // E_NOTIMPL

 protected:
  ~CGrabberCallback() = default;
};

class SampleRecorder final : public CGrabberCallback {
 public:
  SampleRecorder() = default;
  SampleRecorder(const SampleRecorder&) = delete;
  SampleRecorder& operator=(const SampleRecorder&) = delete;

  std::vector<RecordedSample> Samples() const;
  size_t Count() const;
  // The media stop time of the last sample recorded; 0 before the first.
  LONGLONG LastMediaStop() const;
  // Before a run: each sample's bytes are written to out as the sample
  // arrives (dropped when out is NULL) instead of being kept, so that the
  // record of a long stream holds its samples' facts only.
  void WriteBytesTo(FILE* out);
  // False once a write to that file failed.
  bool WritesSucceeded() const { return !m_bWriteFailed; }

  STDMETHODIMP SampleCB(double SampleTime, IMediaSample* pSample) override;

 private:
  mutable std::mutex m_Lock;
  std::vector<RecordedSample> m_Samples;
  bool m_bKeepBytes = true;
  FILE* m_pOut = nullptr;
  bool m_bWriteFailed = false;  // written by the delivering thread, read once it is done
};

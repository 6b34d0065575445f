// The sink at the end of zarvent play's native graph: a downstream input
// pin that keeps the facts of each sample (times, media times, length,
// flags) and writes its bytes to the --out file as it arrives, so its
// memory does not grow with the file's bytes. End-of-stream is counted as
// it comes, so a wait costs nothing per sample.
//
// Reference counted: Create hands out one reference. Receive runs on the
// filter's worker, the waits on the tool's thread.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "tools/play_report.h"
#include "tools/sink_pin.h"

class CPlaySink : public CSinkPin {
 public:
  // pOut: where the delivered bytes go, back to back (not owned; may be
  // NULL for none).
  static CPlaySink* Create(FILE* pOut);

  // The facts of the samples received so far, in order.
  std::vector<PlayedSample> Samples() const;
  // The media stop of the last sample received; 0 before the first.
  LONGLONG PlayedUpTo() const;
  // A write to the output failed (the run goes on; the tool reports it).
  bool WriteFailed() const;
  // Called with each sample kept, on the delivering thread, in order and
  // one at a time (under the sink's lock: it must not call the sink).
  // Set while no run is on; an empty function for none.
  void SetSampleListener(std::function<void(const PlayedSample&)> listener);
  // Until the first end-of-stream; false when msTimeout passed first.
  bool WaitForEndOfStream(DWORD msTimeout) const;

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

 private:
  explicit CPlaySink(FILE* pOut) : m_pOut(pOut) {}

  FILE* const m_pOut;
  // State below is guarded by m_Lock, a leaf: nothing is called under it
  // but the write of a sample's bytes.
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Ended;
  std::vector<PlayedSample> m_Samples;
  std::function<void(const PlayedSample&)> m_Listener;
  int m_cEndOfStream = 0;
  bool m_bWriteFailed = false;
};

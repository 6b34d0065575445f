// The tools' filter chain with the test doubles at its ends: a memory
// source, the filter under test and a recording sink, run with bounded
// waits. Teardown lets a blocking or holding sink go before the filter
// stops, so a test can then tell whether anything was left alive.
#pragma once

#include "tests/support/memory_source.h"
#include "tests/support/recording_sink.h"
#include "tools/filter_chain.h"

class CGraphChain : public CFilterChain {
 public:
  explicit CGraphChain(FilterFactory create) : CFilterChain(create) {}
  ~CGraphChain() override { Teardown(); }

  using CFilterChain::Filter;
  using CFilterChain::In;
  using CFilterChain::Out;
  using CFilterChain::Seeking;

  // The doubles connected last (the chain holds their references).
  CMemorySource* Source() const { return m_pSource; }
  CRecordingSink* Sink() const { return m_pSink; }

  HRESULT ConnectSource(CMemorySource* pSource) {
    m_pSource = pSource;
    return CFilterChain::ConnectSource(pSource);
  }
  HRESULT ConnectSink(CRecordingSink* pSink) {
    m_pSink = pSink;
    return CFilterChain::ConnectSink(pSink);
  }
  HRESULT Connect(CMemorySource* pSource, CRecordingSink* pSink) {
    const HRESULT hr = ConnectSource(pSource);
    if (FAILED(hr)) return hr;
    return ConnectSink(pSink);
  }
  HRESULT Pause() { return Filter()->Pause(); }
  FILTER_STATE State() const;
  // Run, then wait (at most msTimeout) for the sink's count-th
  // end-of-stream; false when it did not come.
  bool RunToEnd(DWORD msTimeout, int count = 1);
  // As the chain's, with a blocking or holding sink let go first;
  // FilterDestroyed tells whether the last filter reference went with it.
  void Teardown();
  bool FilterDestroyed() const { return m_bFilterDestroyed; }

 private:
  // Before the filter stops, while the sink is still held.
  void LetTheSinkGo();

  CMemorySource* m_pSource = nullptr;  // references held by the base
  CRecordingSink* m_pSink = nullptr;
  bool m_bFilterDestroyed = false;
};

#include "tests/support/graph_chain.h"

bool CGraphChain::RunToEnd(DWORD msTimeout, int count) {
  if (FAILED(Run())) return false;
  return m_pSink != nullptr && m_pSink->WaitForEndOfStream(count, msTimeout);
}

FILTER_STATE CGraphChain::State() const {
  FILTER_STATE state = State_Stopped;
  Filter()->GetState(0, &state);
  return state;
}

void CGraphChain::LetTheSinkGo() {
  // A sink that blocks or holds would keep the worker from leaving, and
  // calls a test installed may refer to what the test has let go.
  if (m_pSink == nullptr) return;
  m_pSink->CallAtReceiveEnd(nullptr);
  m_pSink->CallAtBeginFlush(nullptr);
  m_pSink->CallAtEndFlush(nullptr);
  m_pSink->CallAtEndOfStream(nullptr);
  m_pSink->CallAtNewSegment(nullptr);
  m_pSink->BlockReceive(false);
  m_pSink->HoldSamples(false);
  m_pSink->ReleaseHeld();
}

void CGraphChain::Teardown() {
  // The chain lets go of the filter, then of the source and the sink. With
  // a reference on each held here over its Teardown, the filter's last
  // reference is this one, and it still goes before the ends'.
  CComPtr<IBaseFilter> pFilter(Filter());
  const CComPtr<CMemorySource> pSource(m_pSource);
  const CComPtr<CRecordingSink> pSink(m_pSink);
  if (pFilter) LetTheSinkGo();
  CFilterChain::Teardown();
  m_pSource = nullptr;
  m_pSink = nullptr;
  if (pFilter) m_bFilterDestroyed = pFilter.Reset() == 0;
}

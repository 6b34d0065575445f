// A memory source, a filter and a recording sink connected as a graph
// connects them, and run with bounded waits. The chain holds one reference
// on each of the three and releases everything it holds in Teardown, so a
// test can then tell whether anything was left alive.
#pragma once

#include "platform/base/base_classes.h"
#include "tests/support/memory_source.h"
#include "tests/support/recording_sink.h"

class CGraphChain {
 public:
  // The module's creation function for the filter under test.
  typedef CUnknown* (CALLBACK* FilterFactory)(IUnknown* pUnk, HRESULT* phr);

  explicit CGraphChain(FilterFactory create);
  ~CGraphChain();  // Teardown
  CGraphChain(const CGraphChain&) = delete;
  CGraphChain& operator=(const CGraphChain&) = delete;

  // FALSE when the filter or its pins could not be had.
  bool IsValid() const { return m_pFilter != nullptr && m_pIn != nullptr && m_pOut != nullptr; }

  IBaseFilter* Filter() const { return m_pFilter; }
  IPin* In() const { return m_pIn; }
  IPin* Out() const { return m_pOut; }
  IMediaSeeking* Seeking() const { return m_pSeeking; }
  CMemorySource* Source() const { return m_pSource; }
  CRecordingSink* Sink() const { return m_pSink; }
  // The filter object behind the interfaces, for tests that look inside.
  CUnknown* Object() const { return m_pObject; }

  // The source offers its type to the input pin; the chain keeps a
  // reference on the source (even when the connection fails).
  HRESULT ConnectSource(CMemorySource* pSource);
  // The output pin connects to the sink, proposing its own type.
  HRESULT ConnectSink(CRecordingSink* pSink);
  // Both ends, as a graph disconnects a link.
  HRESULT DisconnectSource();
  HRESULT DisconnectSink();
  // Source and sink connected in one go; the first failure.
  HRESULT Connect(CMemorySource* pSource, CRecordingSink* pSink);

  HRESULT Pause() { return m_pFilter->Pause(); }
  HRESULT Run() { return m_pFilter->Run(0); }
  HRESULT Stop() { return m_pFilter->Stop(); }
  FILTER_STATE State() const;
  // Run, then wait (at most msTimeout) for the sink's count-th
  // end-of-stream; false when it did not come.
  bool RunToEnd(DWORD msTimeout, int count = 1);

  // Absolute start (and nothing else) through the output pin's IMediaSeeking.
  HRESULT SeekTo(REFERENCE_TIME rtStart);

  // Stops, disconnects both links and releases the pins, the seeking
  // interface, the filter, the source and the sink. FilterDestroyed tells
  // whether the last filter reference went with it. Safe to call twice.
  void Teardown();
  bool FilterDestroyed() const { return m_bFilterDestroyed; }

 private:
  CUnknown* m_pObject = nullptr;
  IBaseFilter* m_pFilter = nullptr;
  IPin* m_pIn = nullptr;
  IPin* m_pOut = nullptr;
  IMediaSeeking* m_pSeeking = nullptr;
  CMemorySource* m_pSource = nullptr;
  CRecordingSink* m_pSink = nullptr;
  bool m_bFilterDestroyed = false;
};

// A source pin, a filter and a sink pin connected as a graph connects them:
// the source offers its type to the filter's input pin "In", the filter's
// output pin "Out" connects to the sink with its own type. The chain holds
// one reference on the filter, its pins and seeking interface, the source
// and the sink, and releases everything it holds in Teardown, so a caller
// can then tell whether anything was left alive.
#pragma once

#include "baseclasses/base_classes.h"
#include "baseclasses/com_ptr.h"

class CFilterChain {
 public:
  // The module's creation function for the filter.
  typedef CUnknown* (CALLBACK* FilterFactory)(IUnknown* pUnk, HRESULT* phr);

  explicit CFilterChain(FilterFactory create);
  virtual ~CFilterChain();  // Teardown
  CFilterChain(const CFilterChain&) = delete;
  CFilterChain& operator=(const CFilterChain&) = delete;

  // FALSE when the filter or its pins could not be had.
  bool IsValid() const { return m_pFilter && m_pIn && m_pOut; }

  // The filter object behind the interfaces, for callers that look inside.
  CUnknown* Object() const { return m_pObject; }

  // The source pin connects to the input pin; the chain keeps a reference
  // on the source (even when the connection fails).
  HRESULT ConnectSource(IPin* pSource);
  // The output pin connects to the sink, proposing its own type.
  HRESULT ConnectSink(IPin* pSink);
  // Both ends, as a graph disconnects a link.
  HRESULT DisconnectSource();
  HRESULT DisconnectSink();

  HRESULT Run() { return m_pFilter->Run(0); }
  HRESULT Stop() { return m_pFilter->Stop(); }

  // Absolute start (and nothing else) through the output pin's IMediaSeeking.
  HRESULT SeekTo(REFERENCE_TIME rtStart);

  // Stops, disconnects both links and releases the pins, the seeking
  // interface, the filter, the source and the sink. Safe to call twice.
  void Teardown();

 protected:
  // What the chain holds, for a chain that drives the filter further.
  IBaseFilter* Filter() const { return m_pFilter.Get(); }
  IPin* In() const { return m_pIn.Get(); }
  IPin* Out() const { return m_pOut.Get(); }
  IMediaSeeking* Seeking() const { return m_pSeeking.Get(); }

 private:
  CUnknown* m_pObject = nullptr;  // not counted: m_pFilter keeps it alive
  CComPtr<IBaseFilter> m_pFilter;
  CComPtr<IPin> m_pIn;
  CComPtr<IPin> m_pOut;
  CComPtr<IMediaSeeking> m_pSeeking;
  CComPtr<IPin> m_pSource;
  CComPtr<IPin> m_pSink;
};

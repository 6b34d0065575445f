#include "tools/windows/graph/decode_graph.h"

#include "tools/windows/graph/runtime_classes.h"

HRESULT DecodeGraph::Create(IBaseFilter* pParser, const std::wstring& path) {
  HRESULT hr = CreateGraphWithoutClock(&m_pGraph);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaControl, &m_pControl))) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaSeeking, &m_pSeeking))) return hr;
  m_pParser = CComPtr<IBaseFilter>(pParser);
  if (FAILED(hr = AddParser(m_pGraph.Get(), pParser, &m_pParserIn, &m_pParserOut))) return hr;

  m_pSink.Attach(CPcmSink::Create());
  if (!m_pSink) return E_OUTOFMEMORY;
  if (FAILED(hr = m_pGraph->AddFilter(m_pSink->Filter(), L"PCM Sink"))) return hr;

  if (FAILED(hr = AddFileSource(m_pGraph.Get(), path, &m_pSource, &m_pSourceOut, &m_SourceLabel))) return hr;
  return m_pGraph->ConnectDirect(m_pSourceOut.Get(), m_pParserIn.Get(), nullptr);
}

HRESULT DecodeGraph::Render() { return m_pGraph->Render(m_pParserOut.Get()); }

HRESULT DecodeGraph::Run() { return m_pControl->Run(); }
HRESULT DecodeGraph::Stop() { return m_pControl->Stop(); }

HRESULT DecodeGraph::RunToEnd(DWORD timeoutMs) {
  const int ends = m_pSink->EndOfStreamCount();
  const HRESULT hr = Run();
  if (FAILED(hr)) return hr;
  return m_pSink->WaitForEndOfStream(ends + 1, timeoutMs) ? S_OK : E_ABORT;
}

HRESULT DecodeGraph::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

void DecodeGraph::Teardown() {
  if (m_pControl) m_pControl->Stop();
  m_pSourceOut.Reset();
  m_pSource.Reset();
  m_pParserIn.Reset();
  m_pParserOut.Reset();
  m_pParser.Reset();
  m_pSeeking.Reset();
  m_pControl.Reset();
  m_pGraph.Reset();
  m_pSink.Reset();
}

/*
 * Builds, runs and takes down a graph of file source, parser, decoder and PCM sink. Create has to
 * succeed first; then ConnectThrough, Render or RenderToExistingRenderers joins the parser's
 * output to the sink, after which the graph can be sought and run. If Create fails, what it made
 * so far stays in the members, so SetUpDecodeGraph can still look at the source pin, until Release
 * clears it.
 */
#include "tools/windows/graph/decode_graph.h"

#include "tools/windows/graph/runtime_classes.h"

HRESULT DecodeGraph::Create(IBaseFilter* pParser, const std::wstring& path) {
  HRESULT hr = CreateGraphWithoutClock(&m_pGraph);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaControl, &m_pControl))) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaSeeking, &m_pSeeking))) return hr;
  m_pParser = CComPtr<IBaseFilter>(pParser);
  if (FAILED(hr = AddParser(m_pGraph.Get(), pParser, &m_pParserIn, &m_pParserOut))) return hr;

  m_pSink = CPcmSink::Create();
  if (m_pSink == nullptr) return E_OUTOFMEMORY;
  // The sink is in the graph before anything is rendered, so that intelligent connect can find it
  // as a renderer.
  if (FAILED(hr = m_pGraph->AddFilter(m_pSink->Filter(), L"PCM Sink"))) return hr;

  if (FAILED(hr = AddFileSource(m_pGraph.Get(), path, &m_pSource, &m_pSourceOut, &m_SourceLabel))) return hr;
  return m_pGraph->ConnectDirect(m_pSourceOut.Get(), m_pParserIn.Get(), nullptr);
}

HRESULT DecodeGraph::ConnectThrough(IBaseFilter* pDecoder, const wchar_t* name, const AM_MEDIA_TYPE* pmt) {
  HRESULT hr = m_pGraph->AddFilter(pDecoder, name);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> decoderIn, decoderOut;
  if (FAILED(hr = FindPin(pDecoder, PINDIR_INPUT, &decoderIn))) return hr;
  if (FAILED(hr = m_pGraph->ConnectDirect(m_pParserOut.Get(), decoderIn.Get(), pmt))) return hr;
  // The output pin is sought only after the input is connected, because a decoder may need its
  // input type before it can offer an output.
  if (FAILED(hr = FindPin(pDecoder, PINDIR_OUTPUT, &decoderOut))) return hr;
  return m_pGraph->ConnectDirect(decoderOut.Get(), m_pSink->InputPin(), nullptr);
}

HRESULT DecodeGraph::Render() { return m_pGraph->Render(m_pParserOut.Get()); }

HRESULT DecodeGraph::RenderToExistingRenderers() {
  CComPtr<IFilterGraph2> graph2;
  HRESULT hr = m_pGraph.As(IID_IFilterGraph2, &graph2);
  if (FAILED(hr)) return hr;
  return graph2->RenderEx(m_pParserOut.Get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
}

HRESULT DecodeGraph::Run() { return m_pControl->Run(); }
HRESULT DecodeGraph::Stop() { return m_pControl->Stop(); }

HRESULT DecodeGraph::RunToEnd(DWORD timeoutMs) {
  // The count is taken before Run so that an end arriving at once is not missed. If one end was
  // seen in an earlier run, this waits for the second. On a timeout the graph is left running, and
  // the caller has to stop it.
  const int ends = m_pSink->EndOfStreamCount();
  const HRESULT hr = Run();
  if (FAILED(hr)) return hr;
  return m_pSink->WaitForEndOfStream(ends + 1, timeoutMs) ? S_OK : E_ABORT;
}

HRESULT DecodeGraph::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

HRESULT DecodeGraph::ParserOutputType(AM_MEDIA_TYPE* pmt) const {
  // On success the caller owns the format block in *pmt and has to free it.
  if (!m_pParserOut) return E_UNEXPECTED;
  return m_pParserOut->ConnectionMediaType(pmt);
}

HRESULT DecodeGraph::SinkInputType(AM_MEDIA_TYPE* pmt) const {
  if (m_pSink == nullptr) return E_UNEXPECTED;
  return m_pSink->InputPin()->ConnectionMediaType(pmt);
}

void DecodeGraph::Release() {
  // Stopping comes first so that no filter is still streaming while the references go.
  if (m_pControl) m_pControl->Stop();
  m_pSourceOut.Reset();
  m_pSource.Reset();
  m_pParserIn.Reset();
  m_pParserOut.Reset();
  m_pParser.Reset();
  m_pSeeking.Reset();
  m_pControl.Reset();
  m_pGraph.Reset();
  if (m_pSink != nullptr) {
    m_pSink->Filter()->Release();
    // The sink is a plain pointer, so it is cleared by hand; a second Release, such as the
    // destructor's, then skips it.
    m_pSink = nullptr;
  }
}

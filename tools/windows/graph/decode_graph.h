// A graph that decodes: File Source (Async) -> the parser, connected by
// hand, then the parser's output through one of the runtime's decoders to
// the PCM sink that stands in for the audio device. The decoder is placed
// by hand or found by intelligent connect from the parser's output pin on
// (Render, RenderEx); the source pin itself is never rendered, so no other
// parser of the runtime comes near the stream. No reference clock, so it
// runs as fast as the filters allow.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>

#include "baseclasses/com_ptr.h"
#include "tools/windows/graph/file_source_label.h"
#include "tools/windows/graph/pcm_sink.h"

class DecodeGraph {
 public:
  DecodeGraph() = default;
  ~DecodeGraph() { Teardown(); }
  DecodeGraph(const DecodeGraph&) = delete;
  DecodeGraph& operator=(const DecodeGraph&) = delete;

  // The graph with the parser and the PCM sink in it and the file's source
  // connected to the parser.
  HRESULT Create(IBaseFilter* pParser, const std::wstring& path);
  // Intelligent connect of the parser's output pin (IGraphBuilder::Render).
  HRESULT Render();

  HRESULT Run();
  HRESULT Stop();
  // Runs and waits (bounded) until the sink has the stream's end.
  HRESULT RunToEnd(DWORD timeoutMs);
  // The start through the graph's own IMediaSeeking (through the sink and
  // the decoder to the parser), stop untouched.
  HRESULT SeekTo(REFERENCE_TIME rtStart);

  IGraphBuilder* Graph() const { return m_pGraph.Get(); }
  IMediaSeeking* Seeking() const { return m_pSeeking.Get(); }
  IPin* SourceOutput() const { return m_pSourceOut.Get(); }
  // How the File Source labelled the file.
  const SourceLabel& FileLabel() const { return m_SourceLabel; }
  CPcmSink* Sink() const { return m_pSink.Get(); }

  // Stops the graph and lets go of every filter; Create may run again.
  void Teardown();

 protected:
  // The tests' graph (tests/windows/graph) derives from this one.
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IMediaControl> m_pControl;
  CComPtr<IMediaSeeking> m_pSeeking;
  CComPtr<IBaseFilter> m_pParser;
  CComPtr<IPin> m_pParserIn;
  CComPtr<IPin> m_pParserOut;
  CComPtr<IBaseFilter> m_pSource;
  CComPtr<IPin> m_pSourceOut;
  SourceLabel m_SourceLabel;
  CComPtr<CPcmSink> m_pSink;
};

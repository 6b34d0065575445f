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

#include "platform/base/com_ptr.h"
#include "tools/windows/graph/file_source_label.h"
#include "tools/windows/graph/pcm_sink.h"

class DecodeGraph {
 public:
  DecodeGraph() = default;
  ~DecodeGraph() { Release(); }
  DecodeGraph(const DecodeGraph&) = delete;
  DecodeGraph& operator=(const DecodeGraph&) = delete;

  // The graph with the parser and the PCM sink in it and the file's source
  // connected to the parser.
  HRESULT Create(IBaseFilter* pParser, const std::wstring& path);
  // Adds the decoder and connects parser -> decoder (with pmt, or letting
  // the pins agree when it is NULL) -> sink.
  HRESULT ConnectThrough(IBaseFilter* pDecoder, const wchar_t* name, const AM_MEDIA_TYPE* pmt);
  // Intelligent connect of the parser's output pin: IGraphBuilder::Render,
  // or IFilterGraph2::RenderEx to the renderers already in the graph.
  HRESULT Render();
  HRESULT RenderToExistingRenderers();

  HRESULT Run();
  HRESULT Stop();
  // Runs and waits (bounded) until the sink has the stream's end.
  HRESULT RunToEnd(DWORD timeoutMs);
  // The start through the graph's own IMediaSeeking (through the sink and
  // the decoder to the parser), stop untouched.
  HRESULT SeekTo(REFERENCE_TIME rtStart);

  IGraphBuilder* Graph() const { return m_pGraph.Get(); }
  IMediaSeeking* Seeking() const { return m_pSeeking.Get(); }
  IPin* ParserOutput() const { return m_pParserOut.Get(); }
  IPin* SourceOutput() const { return m_pSourceOut.Get(); }
  // How the File Source labelled the file.
  const SourceLabel& FileLabel() const { return m_SourceLabel; }
  CPcmSink* Sink() const { return m_pSink; }
  // The media type on the parser's output, and on the sink's input.
  HRESULT ParserOutputType(AM_MEDIA_TYPE* pmt) const;
  HRESULT SinkInputType(AM_MEDIA_TYPE* pmt) const;

  // Stops the graph and lets go of every filter; Create may run again.
  void Release();

 private:
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IMediaControl> m_pControl;
  CComPtr<IMediaSeeking> m_pSeeking;
  CComPtr<IBaseFilter> m_pParser;
  CComPtr<IPin> m_pParserIn;
  CComPtr<IPin> m_pParserOut;
  CComPtr<IBaseFilter> m_pSource;
  CComPtr<IPin> m_pSourceOut;
  SourceLabel m_SourceLabel;
  CPcmSink* m_pSink = nullptr;  // counted
};

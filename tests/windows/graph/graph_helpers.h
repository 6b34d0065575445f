// What the Wine tests and the scan benchmark need of the runtime's graphs
// beyond what zarvent.exe runs (tools/windows/graph): the graphs with the
// calls only tests make, the runtime's decoders, the frames as the parser
// indexes them, and files read whole.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include "tools/windows/graph/decode_graph.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/stream_reference.h"
#include "tests/windows/graph/test_sample_recorder.h"

// Where the tests find the module: the ZARVENT_MODULE environment variable.
std::wstring ModulePathFromEnvironment();
// DllCanUnloadNow of the module loaded from path; E_UNEXPECTED when it is
// not loaded.
HRESULT ModuleCanUnloadNow(const std::wstring& path);

// The runtime's MP3 Decoder DMO and MPEG Layer-3 Decoder.
extern const CLSID kClsidMp3DecoderDmo;
extern const GUID kDmoCategoryAudioDecoder;
extern const CLSID kClsidMpegLayer3Decoder;

// The DMO Wrapper hosting the MP3 Decoder DMO.
HRESULT CreateMp3DecoderDmo(CComPtr<IBaseFilter>* pFilter);

// The whole file, or an empty vector when it cannot be read.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);
// The bytes as the whole file at path; false when it cannot be written.
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);

struct IndexedFrame {
  LONGLONG llPosition;
  LONG lLength;
  REFERENCE_TIME rtEndTime;
};

// S_OK with the probe's facts and, when pFrames is given, the frames and the
// duration from the whole stream's index (without them the duration is 0);
// VFW_E_TYPE_NOT_ACCEPTED when the probe refuses the stream, with the
// probe's report of why in pReport when given.
HRESULT ReadStreamReference(IAsyncReader* pReader, StreamInfo* pFacts, std::vector<IndexedFrame>* pFrames,
                            ProbeReport* pReport = nullptr);

// The frame that a seek to t starts at: the first ending at or after t, else
// the last.
size_t FrameForTime(const std::vector<IndexedFrame>& frames, REFERENCE_TIME t);

// The playback graph with what the tests do to it besides playing.
class CPlaybackTestGraph : public PlaybackGraph {
 public:
  CPlaybackTestGraph() = default;
  ~CPlaybackTestGraph() { Teardown(); }  // the grabber goes before the recorder
  // As the tool's, with the tests' recorder as the grabber's callback.
  HRESULT Create(IBaseFilter* pParser);
  // Create, ConnectFile and ConnectOutput: what a player does for one file.
  HRESULT Build(IBaseFilter* pParser, const std::wstring& path);
  // In place of the grabber and the Null Renderer (both taken out of the
  // graph): the parser's output connected straight to pInput of pRenderer,
  // added under name.
  HRESULT ConnectOutputTo(IBaseFilter* pRenderer, IPin* pInput, const wchar_t* name);
  // Disconnects the source from the parser and removes it from the graph.
  HRESULT DisconnectFile();
  HRESULT Pause();
  // The graph's state once a transition has settled (GetState, bounded).
  HRESULT State(OAFilterState* pState, DWORD timeoutMs = 5000);
  using PlaybackGraph::DrainCompletions;
  using PlaybackGraph::WaitForCompleteEvent;

  IGraphBuilder* Graph() const { return m_pGraph.Get(); }
  IMediaControl* Control() const { return m_pControl.Get(); }
  IMediaEventEx* Events() const { return m_pEvents.Get(); }
  IBaseFilter* Source() const { return m_pSource.Get(); }
  IPin* ParserInput() const { return m_pParserIn.Get(); }
  IPin* ParserOutput() const { return m_pParserOut.Get(); }
  CTestSampleRecorder& Recorder() { return m_TestRecorder; }

 private:
  CTestSampleRecorder m_TestRecorder{&m_Recorder};
};

// The decode graph with the connections the tests make by hand.
class CDecodeTestGraph : public DecodeGraph {
 public:
  // Adds the decoder and connects parser -> decoder (with pmt, or letting
  // the pins agree when it is NULL) -> sink.
  HRESULT ConnectThrough(IBaseFilter* pDecoder, const wchar_t* name, const AM_MEDIA_TYPE* pmt);
  // IFilterGraph2::RenderEx of the parser's output to the renderers already
  // in the graph.
  HRESULT RenderToExistingRenderers();
  // The media type on the parser's output.
  HRESULT ParserOutputType(AM_MEDIA_TYPE* pmt) const;
  IPin* ParserOutput() const { return m_pParserOut.Get(); }
};

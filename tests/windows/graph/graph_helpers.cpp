/*
 * Backs the graph tests with file access, frame lookup and hand-made filter connections. The two
 * graph classes drive the pointers their base classes hold, so the graph must be created before a
 * filter is added or a pin connected. Most steps chain on SUCCEEDED or return early, so the
 * HRESULT a test sees is that of the first call that failed. ReadStreamReference runs the parser's
 * own stream class over a reader, and FrameForTime searches the frames it returns.
 */
#include "tests/windows/graph/graph_helpers.h"

#include <cstdio>
#include <cstdlib>

#include <dmodshow.h>

// {BBEEA841-0A63-4F52-A7AB-A9B3A84ED38A}
const CLSID kClsidMp3DecoderDmo = {0xbbeea841, 0x0a63, 0x4f52, {0xa7, 0xab, 0xa9, 0xb3, 0xa8, 0x4e, 0xd3, 0x8a}};
// {57F2DB8B-E6BB-4513-9D43-DCD2A6593125}
const GUID kDmoCategoryAudioDecoder = {0x57f2db8b, 0xe6bb, 0x4513, {0x9d, 0x43, 0xdc, 0xd2, 0xa6, 0x59, 0x31, 0x25}};
// {38BE3000-DBF4-11D0-860E-00A024CFEF6D}
const CLSID kClsidMpegLayer3Decoder = {0x38be3000, 0xdbf4, 0x11d0, {0x86, 0x0e, 0x00, 0xa0, 0x24, 0xcf, 0xef, 0x6d}};

std::wstring ModulePathFromEnvironment() {
  const char* path = std::getenv("ZARVENT_MODULE");
  return path ? WindowsPath(path) : std::wstring();
}

HRESULT ModuleCanUnloadNow(const std::wstring& path) {
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
  // GetModuleHandleW neither loads the module nor adds a reference, so asking does not itself keep
  // the module in memory.
  const HMODULE hModule = GetModuleHandleW(path.c_str());
  const auto pCanUnloadNow =
      hModule ? reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(hModule, "DllCanUnloadNow")))
              : nullptr;
  return pCanUnloadNow ? pCanUnloadNow() : E_UNEXPECTED;
}

HRESULT CreateMp3DecoderDmo(CComPtr<IBaseFilter>* pFilter) {
  HRESULT hr = CreateRuntimeFilter(kClsidDmoWrapper, pFilter);
  if (FAILED(hr)) return hr;
  CComPtr<IDMOWrapperFilter> wrapper;
  if (FAILED(hr = pFilter->As(__uuidof(IDMOWrapperFilter), &wrapper))) return hr;
  // The wrapper hosts no DMO until Init succeeds, so this comes before its pins are looked up or
  // connected. If it fails, pFilter still holds the bare wrapper.
  return wrapper->Init(kClsidMp3DecoderDmo, kDmoCategoryAudioDecoder);
}

std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return bytes;
  BYTE buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may reach the disk only here.
  return fclose(file) == 0 && ok;
}

HRESULT ReadStreamReference(IAsyncReader* pReader, StreamInfo* pFacts, std::vector<IndexedFrame>* pFrames,
                            ProbeReport* pReport) {
  if (!pFrames) return ReadStreamFacts(pReader, pFacts, pReport);
  ReaderHolder holder(pReader);
  CMpegAudioStream stream(&holder);
  const int refused = stream.ProbeStream();
  // Copied before the refusal is acted on, so the caller gets the report either way; pFacts and
  // pFrames stay untouched on refusal.
  if (pReport) *pReport = stream.LastProbe();
  if (refused) return VFW_E_TYPE_NOT_ACCEPTED;
  // The index must be built before GetStreamInfo below, because the duration comes from it.
  stream.BuildFrameIndex();
  pFrames->clear();
  for (const FrameIndexEntry e : stream.Index()) pFrames->push_back(IndexedFrame{e.llPosition, e.lLength, e.rtEndTime});
  *pFacts = stream.GetStreamInfo();
  return S_OK;
}

// Relies on end times that ascend. With ends 10, 20 and 30, t = 20 gives frame 1, t = 21 gives 2,
// and t = 99 falls through to the last, 2. An empty list gives 0, which is no valid index.
size_t FrameForTime(const std::vector<IndexedFrame>& frames, REFERENCE_TIME t) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].rtEndTime >= t) return i;
  return frames.empty() ? 0 : frames.size() - 1;
}

// ---- the playback graph

HRESULT CPlaybackTestGraph::Create(IBaseFilter* pParser) {
  HRESULT hr = PlaybackGraph::Create(pParser);
  // Method 0 selects SampleCB, which hands over the media sample itself with its times and flags,
  // not just a buffer.
  if (SUCCEEDED(hr)) hr = m_pGrabber->SetCallback(&m_TestRecorder, 0);
  return hr;
}

HRESULT CPlaybackTestGraph::Build(IBaseFilter* pParser, const std::wstring& path) {
  HRESULT hr = Create(pParser);
  if (SUCCEEDED(hr)) hr = ConnectFile(path);
  if (SUCCEEDED(hr)) hr = ConnectOutput();
  return hr;
}

HRESULT CPlaybackTestGraph::ConnectOutputTo(IBaseFilter* pRenderer, IPin* pInput, const wchar_t* name) {
  if (!m_pGraph) return E_UNEXPECTED;
  // Removing a filter breaks its pin connections, which frees the parser's output for
  // ConnectDirect below.
  HRESULT hr = m_pGraph->RemoveFilter(m_pGrabberFilter.Get());
  if (SUCCEEDED(hr)) hr = m_pGraph->RemoveFilter(m_pRenderer.Get());
  if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(pRenderer, name);
  if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(m_pParserOut.Get(), pInput, nullptr);
  return hr;
}

HRESULT CPlaybackTestGraph::DisconnectFile() {
  if (!m_pSource) return S_FALSE;
  // Disconnect releases one pin only, so both ends of the link need their own call. The parser's
  // output is left as it is.
  HRESULT hr = m_pGraph->Disconnect(m_pSourceOut.Get());
  if (SUCCEEDED(hr)) hr = m_pGraph->Disconnect(m_pParserIn.Get());
  if (SUCCEEDED(hr)) hr = m_pGraph->RemoveFilter(m_pSource.Get());
  m_pSourceOut.Reset();
  m_pSource.Reset();
  return hr;
}

HRESULT CPlaybackTestGraph::Pause() { return m_pControl->Pause(); }

HRESULT CPlaybackTestGraph::State(OAFilterState* pState, DWORD timeoutMs) {
  return m_pControl->GetState(LONG(timeoutMs), pState);
}

// ---- the decode graph

HRESULT CDecodeTestGraph::ConnectThrough(IBaseFilter* pDecoder, const wchar_t* name, const AM_MEDIA_TYPE* pmt) {
  HRESULT hr = m_pGraph->AddFilter(pDecoder, name);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> decoderIn, decoderOut;
  if (FAILED(hr = FindPin(pDecoder, PINDIR_INPUT, &decoderIn))) return hr;
  if (FAILED(hr = m_pGraph->ConnectDirect(m_pParserOut.Get(), decoderIn.Get(), pmt))) return hr;
  // Looked up after the input is connected, since what a decoder can offer on its output depends
  // on its input type.
  if (FAILED(hr = FindPin(pDecoder, PINDIR_OUTPUT, &decoderOut))) return hr;
  return m_pGraph->ConnectDirect(decoderOut.Get(), m_pSink->GetPin(0), nullptr);
}

HRESULT CDecodeTestGraph::RenderToExistingRenderers() {
  CComPtr<IFilterGraph2> graph2;
  HRESULT hr = m_pGraph.As(IID_IFilterGraph2, &graph2);
  if (FAILED(hr)) return hr;
  // The flag bars new renderers, but the graph may still add decoders between the parser and the
  // sink.
  return graph2->RenderEx(m_pParserOut.Get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
}

HRESULT CDecodeTestGraph::ParserOutputType(AM_MEDIA_TYPE* pmt) const {
  if (!m_pParserOut) return E_UNEXPECTED;
  // On success the caller owns the format block in pmt and must free it with FreeMediaType.
  return m_pParserOut->ConnectionMediaType(pmt);
}

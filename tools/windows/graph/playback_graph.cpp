/*
 * Builds a fixed chain of filters, runs it and follows it through the graph's event queue. Create
 * comes first, then the two connect methods, then Run and WaitForCompletion. Reading an event
 * removes it from the queue, so each method that reads one passes it to NoteEvent, which keeps the
 * error of an EC_ERRORABORT for ErrorAbort to find later.
 */
#include "tools/windows/graph/playback_graph.h"

#include "tools/windows/graph/runtime_classes.h"

// A failure part way leaves the members made so far in place; Teardown, which the destructor also
// calls, releases them.
HRESULT PlaybackGraph::Create(IBaseFilter* pParser) {
  HRESULT hr = CreateGraphWithoutClock(&m_pGraph);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaControl, &m_pControl))) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaEventEx, &m_pEvents))) return hr;
  if (FAILED(hr = m_pGraph.As(IID_IMediaSeeking, &m_pSeeking))) return hr;
  m_pParser = CComPtr<IBaseFilter>(pParser);
  if (FAILED(hr = AddParser(m_pGraph.Get(), pParser, &m_pParserIn, &m_pParserOut))) return hr;

  if (FAILED(hr = CreateRuntimeFilter(kClsidSampleGrabber, &m_pGrabberFilter))) return hr;
  if (FAILED(hr = m_pGrabberFilter.As(IID_ISampleGrabber, &m_pGrabber))) return hr;
  // Only the major type is set; with the rest left at GUID_NULL the grabber takes audio of any
  // subtype.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  if (FAILED(hr = m_pGrabber->SetMediaType(&mt))) return hr;
  if (FAILED(hr = m_pGrabber->SetBufferSamples(FALSE))) return hr;
  if (FAILED(hr = m_pGrabber->SetOneShot(FALSE))) return hr;
  // Method 0 selects SampleCB, which gets the media sample itself. The grabber now points at a
  // member of this object, which is why Teardown takes the callback away.
  if (FAILED(hr = m_pGrabber->SetCallback(&m_Recorder, 0))) return hr;
  if (FAILED(hr = m_pGraph->AddFilter(m_pGrabberFilter.Get(), L"Sample Grabber"))) return hr;

  if (FAILED(hr = CreateRuntimeFilter(kClsidNullRenderer, &m_pRenderer))) return hr;
  return m_pGraph->AddFilter(m_pRenderer.Get(), L"Null Renderer");
}

HRESULT PlaybackGraph::ConnectFile(const std::wstring& path) {
  if (!m_pGraph) return E_UNEXPECTED;
  const HRESULT hr = AddFileSource(m_pGraph.Get(), path, &m_pSource, &m_pSourceOut, &m_SourceLabel);
  if (FAILED(hr)) return hr;
  // ConnectDirect puts no other filter in between; with no type given, the two pins settle it
  // themselves.
  return m_pGraph->ConnectDirect(m_pSourceOut.Get(), m_pParserIn.Get(), nullptr);
}

HRESULT PlaybackGraph::ConnectOutput() {
  if (!m_pGraph) return E_UNEXPECTED;
  CComPtr<IPin> grabberIn, grabberOut, rendererIn;
  HRESULT hr;
  if (FAILED(hr = FindPin(m_pGrabberFilter.Get(), PINDIR_INPUT, &grabberIn))) return hr;
  if (FAILED(hr = FindPin(m_pGrabberFilter.Get(), PINDIR_OUTPUT, &grabberOut))) return hr;
  if (FAILED(hr = FindPin(m_pRenderer.Get(), PINDIR_INPUT, &rendererIn))) return hr;
  if (FAILED(hr = m_pGraph->ConnectDirect(m_pParserOut.Get(), grabberIn.Get(), nullptr))) return hr;
  return m_pGraph->ConnectDirect(grabberOut.Get(), rendererIn.Get(), nullptr);
}

HRESULT PlaybackGraph::Run() {
  // This order matters: draining can note an EC_ERRORABORT left from an earlier run, and the reset
  // after it wipes that out.
  DrainCompletions();
  m_hrErrorAbort = S_OK;
  return m_pControl->Run();
}

// The first error of a run is kept. S_OK stands for none, so an abort whose parameter is no
// failure code, such as 0, is stored as E_FAIL.
void PlaybackGraph::NoteEvent(LONG code, LONG_PTR p1) {
  if (code == EC_ERRORABORT && m_hrErrorAbort == S_OK) m_hrErrorAbort = FAILED(HRESULT(p1)) ? HRESULT(p1) : E_FAIL;
}

HRESULT PlaybackGraph::ErrorAbort() {
  // The runtime's WaitForCompletion ends on the event without its
  // parameter: it is read from the queue.
  LONG code;
  LONG_PTR p1, p2;
  // Other events met on the way are dropped, EC_COMPLETE included, so call this after
  // WaitForCompletion, not before it.
  while (m_hrErrorAbort == S_OK && m_pEvents->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    NoteEvent(code, p1);
    m_pEvents->FreeEventParams(code, p1, p2);
  }
  return m_hrErrorAbort;
}
HRESULT PlaybackGraph::Stop() { return m_pControl->Stop(); }

HRESULT PlaybackGraph::WaitForCompletion(DWORD timeoutMs, LONG* pEventCode) {
  const DWORD start = GetTickCount();
  LONG code = 0;
  HRESULT hr = m_pEvents->WaitForCompletion(LONG(timeoutMs), &code);
  if (pEventCode) *pEventCode = code;
  if (FAILED(hr)) return hr;
  if (code != EC_COMPLETE) return VFW_E_WRONG_STATE;
  // Both waits share one limit: with 5000 ms given and 1200 spent, 3800 remain. Unsigned
  // subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 is 0x200, or
  // 512 ms.
  const DWORD spent = GetTickCount() - start;
  return WaitForCompleteEvent(spent < timeoutMs ? timeoutMs - spent : 0);
}

int PlaybackGraph::DrainCompletions() {
  int completions = 0;
  LONG code;
  LONG_PTR p1, p2;
  while (m_pEvents->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    // Parameters are used before FreeEventParams, which may free what they refer to.
    NoteEvent(code, p1);
    if (code == EC_COMPLETE) ++completions;
    m_pEvents->FreeEventParams(code, p1, p2);
  }
  return completions;
}

HRESULT PlaybackGraph::WaitForCompleteEvent(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    // A limit of 0 ends here without a look at the queue. Otherwise each GetEvent gets only the
    // time left, so a run of other events cannot stretch the wait.
    if (spent >= timeoutMs) return E_ABORT;
    LONG code;
    LONG_PTR p1, p2;
    if (m_pEvents->GetEvent(&code, &p1, &p2, LONG(timeoutMs - spent)) != S_OK) return E_ABORT;
    NoteEvent(code, p1);
    m_pEvents->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE) return S_OK;
  }
}

// In the graph's current time format, by default units of 100 ns: 10,000,000 is one second.
HRESULT PlaybackGraph::SeekTo(REFERENCE_TIME rtStart) {
  return m_pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}

HRESULT PlaybackGraph::SourceReader(CComPtr<IAsyncReader>* pReader) const {
  if (!m_pSourceOut) return E_UNEXPECTED;
  return m_pSourceOut.As(IID_IAsyncReader, pReader);
}

// On success the caller owns the format block in pmt and must free it.
HRESULT PlaybackGraph::OutputType(AM_MEDIA_TYPE* pmt) const {
  if (!m_pParserOut) return E_UNEXPECTED;
  return m_pParserOut->ConnectionMediaType(pmt);
}

void PlaybackGraph::Teardown() {
  // Stopping comes first, so that no sample is on its way to the recorder when the callback is
  // removed. The checks allow a call before Create, after a failed one, or twice. The recorder,
  // the label and the noted error keep their values.
  if (m_pControl) m_pControl->Stop();
  if (m_pGrabber) m_pGrabber->SetCallback(nullptr, 0);
  m_pSourceOut.Reset();
  m_pSource.Reset();
  m_pParserIn.Reset();
  m_pParserOut.Reset();
  m_pGrabber.Reset();
  m_pGrabberFilter.Reset();
  m_pRenderer.Reset();
  m_pParser.Reset();
  m_pSeeking.Reset();
  m_pEvents.Reset();
  m_pControl.Reset();
  m_pGraph.Reset();
}

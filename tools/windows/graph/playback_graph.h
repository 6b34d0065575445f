// A filter graph of the runtime's own Filter Graph Manager, built by hand:
// File Source (Async) -> the parser under test -> Sample Grabber (recording)
// -> Null Renderer. No reference clock, so it runs as fast as the filters
// allow, and no intelligent connect, so only the parser parses the stream.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include "baseclasses/com_ptr.h"
#include "tools/windows/graph/file_source_label.h"
#include "tools/windows/graph/sample_recorder.h"

class PlaybackGraph {
 public:
  PlaybackGraph() = default;
  ~PlaybackGraph() { Teardown(); }
  PlaybackGraph(const PlaybackGraph&) = delete;
  PlaybackGraph& operator=(const PlaybackGraph&) = delete;

  // The graph with the parser, the grabber and the renderer in it; the
  // grabber is already connected to the renderer only once the parser's
  // output is (ConnectOutput).
  HRESULT Create(IBaseFilter* pParser);
  // A new File Source for the file, added and connected to the parser's
  // input. The graph must be stopped.
  HRESULT ConnectFile(const std::wstring& path);
  // Parser output -> grabber -> renderer.
  HRESULT ConnectOutput();

  // Takes the events of earlier runs off the queue first, so that the next
  // EC_COMPLETE there is this run's.
  HRESULT Run();
  HRESULT Stop();
  // S_OK once the graph reports EC_COMPLETE through WaitForCompletion and
  // the EC_COMPLETE of this run has reached the event queue; E_ABORT when
  // timeoutMs passed first; another event that ends waiting is returned as
  // VFW_E_WRONG_STATE. The queue is consulted because the runtime's
  // WaitForCompletion, once a run has completed, answers EC_COMPLETE at once
  // after Stop and Run again.
  HRESULT WaitForCompletion(DWORD timeoutMs, LONG* pEventCode = nullptr);
  // The HRESULT of an EC_ERRORABORT of this run (a filter that could not
  // go on: Zarvent's read of the file failed), S_OK when none came.
  HRESULT ErrorAbort();
  // The start position through the graph's IMediaSeeking, stop untouched.
  HRESULT SeekTo(REFERENCE_TIME rtStart);

  // The Filter Graph Manager's seeking, which goes through the renderer.
  IMediaSeeking* Seeking() const { return m_pSeeking.Get(); }
  // How the File Source labelled the file of the last ConnectFile.
  const SourceLabel& FileLabel() const { return m_SourceLabel; }
  // The source pin's reader, for reading the file as the parser sees it.
  HRESULT SourceReader(CComPtr<IAsyncReader>* pReader) const;
  // The media type that connects the parser's output to the grabber.
  HRESULT OutputType(AM_MEDIA_TYPE* pmt) const;
  SampleRecorder& Recorder() { return m_Recorder; }

  // Stops the graph and lets go of every filter; Create may run again.
  void Teardown();

 protected:
  // Takes the events queued so far and counts the EC_COMPLETEs among them.
  int DrainCompletions();
  // Takes events until EC_COMPLETE comes: S_OK, or E_ABORT after timeoutMs.
  HRESULT WaitForCompleteEvent(DWORD timeoutMs);

  // The tests' graph (tests/windows/graph) derives from this one.
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IMediaControl> m_pControl;
  CComPtr<IMediaEventEx> m_pEvents;
  CComPtr<IMediaSeeking> m_pSeeking;
  CComPtr<IBaseFilter> m_pParser;
  CComPtr<IPin> m_pParserIn;
  CComPtr<IPin> m_pParserOut;
  CComPtr<IBaseFilter> m_pSource;
  CComPtr<IPin> m_pSourceOut;
  SourceLabel m_SourceLabel;
  CComPtr<IBaseFilter> m_pGrabberFilter;
  CComPtr<ISampleGrabber> m_pGrabber;
  CComPtr<IBaseFilter> m_pRenderer;
  SampleRecorder m_Recorder;
  HRESULT m_hrErrorAbort = S_OK;

  void NoteEvent(LONG code, LONG_PTR p1);
};

// The generic pull-mode parser filter: two pins made on demand, the state
// lock, pin lookup, Stop and Pause, the seek's whole restart and the
// stream's life (segments, stop, rate), over the format it is made with
// (parser/stream_format.h), which is all a parser brings.
//
// A seek, in one path (RestartAt):
//   output pin's SetPositions -> ChangeStart (m_SeekLock)
//     -> RestartAt(t) under the worker's m_AccessLock:
//          the worker paused: downstream BeginFlush, the worker's answer
//            awaited, downstream EndFlush (CStreamPuller::PauseForSeek);
//          the cursor moved: CStreamFormat::PlaceCursor(t) (the next
//            sample a discontinuity, the segment beginning at t);
//          the worker started again (ResumeAfterSeek), which sends
//            NewSegment (BeginSegment) before its first sample.
//   Made on the worker thread (from inside Receive) the same steps run on
//   the worker once that call returns (CStreamPuller::RestartFromWorker).
//
// Threads
//   Graph threads call IBaseFilter, the pins' IPin and the output pin's
//   IMediaSeeking, any of them at any time. A connection of the input pin
//   runs the probe and the index scan's first window on the connecting
//   thread (the rest of a long stream's index is the format's own thread's,
//   which calls back once, IndexCompleted, with no lock held); the output
//   side sees the input's stream only once that connection is complete
//   (IsInputReady), and refuses as if unconnected until then. A seek runs
//   the whole restart on the seeking thread: downstream BeginFlush, the
//   worker's pause, downstream EndFlush, the cursor move, the worker's
//   start; the worker then sends the new segment before its first sample.
//   The worker thread (stream_puller.h, one per filter, from the Pause that
//   starts streaming until Stop or the input's disconnection) runs
//   BeginSegment (NewSegment downstream), CheckStop, FillSample, Receive
//   and EndOfStream, and reports a failed read to the graph
//   (EC_ERRORABORT). It takes none of the locks below but the leaf
//   ones: the command handshake, not a lock, keeps it apart from the
//   cursor, the sample times and the frame index. A downstream filter may
//   call back on it from inside Receive or EndOfStream: positions, the
//   duration, the connection type, the pins, the state and the filter's
//   info answer under leaf locks; a seek, a Stop or the filter's last
//   Release made there wait for nothing and take effect when the worker has
//   unwound (stream_puller.h). A Stop there never waits for m_StateLock
//   held by a thread that waits for the worker: while another thread's Stop
//   or a holder waiting for the worker has it, it returns S_OK at once.
//   The worker thread holds a load of the module from its start to its very
//   last act (platform_glue.h), so that a filter destroyed on it does not
//   let a host unload the code it still runs.
//
// Locks, outermost first: a thread that holds one takes only locks below it.
// No lock of this filter is held while it calls into another filter, but
// the two a caller needs to keep a whole connection or a whole restart in
// one piece: the pin locks around the peer's ReceiveConnection, and the
// seek's m_SeekLock and m_AccessLock around the downstream flush, and
// m_StateLock around the end of stream that a Pause without an input sends.
//   m_PinLock (input pin)    the input pin's connection operations; held
//                            across the probe and the index scan, and by
//                            Disconnect around m_StateLock.
//   m_SeekLock (output pin)  one seek at a time; held across the restart
//                            and its wait for the worker. Never held
//                            together with m_StateLock; not taken by a
//                            seek made on the worker thread.
//   m_StateLock              the filter's state changes and
//                            m_bEndOfStreamSent, the making of the pins;
//                            around the output pin's Connect and
//                            Disconnect, so that they come wholly before or
//                            after a state change. Stop and Pause hold it
//                            throughout, Stop also while it waits for the
//                            worker to end (m_bStopUnderWay meanwhile). Not
//                            taken by GetState, which reads the state as a
//                            value, nor by QueryFilterInfo; a Stop on the
//                            worker thread only tries it.
//   m_OutputPinLock          the output pin's connection (its pin lock),
//     (output pin)           inside m_StateLock; alone, briefly, for
//                            ConnectionMediaType.
//   m_AccessLock (worker)    the worker's commands and what they change: its
//                            thread, reader, allocator and last command.
//                            Held across the wait for the worker's answer,
//                            across a whole restart and across the input
//                            pin's BreakConnect. Never taken on the worker
//                            thread while another thread may hold it.
//   m_DurationLock           the duration handed to the seeking range, as
//                            the input connects and as the index completes;
//                            taken before the format's progress lock and the
//                            seeking values' lock, which it holds briefly.
// Leaf locks, never held across a call nor together with another leaf:
//   m_InfoLock (CBaseFilter) the name and the graph of JoinFilterGraph, for
//                            QueryFilterInfo; held across the graph's AddRef
//                            alone, which calls nothing back.
//   m_InputReadyLock         whether the output side may look at the input's
//                            stream, held while it looks (types, QueryAccept).
//   m_SeekingValuesLock      the seeking values only; what the worker takes
//     (output pin)           to read the stop and the rate, and a renderer
//                            asking for positions on the worker thread meets.
//   m_RestartLock (worker)   the seek made on the worker thread.
//   the format's progress    the index while it is built (the format's own,
//     lock                   parser/index_progress.h): taken inside the
//                            worker's and a seek's calls, held across the
//                            reads of a sample's frames and no other call.
//   m_TagLock (the parser's  the file's tag items: replaced as the input
//     IAMMediaContent,       connects or disconnects (inside the input's
//     media_content.h)       connection operations), copied when any
//                            thread, the worker's too, asks for one.
// Outside this list: an enumerator's own lock comes before m_StateLock (its
// first Next may make the pins); the worker's handshake events and the
// platform's allocators lock internally and call nothing while they do.
// The locks carry Clang's thread-safety attributes where one object holds
// both the lock and what it guards; scripts/test checks them.
#pragma once

#include <atomic>
#include <memory>

#include "baseclasses/base_classes.h"
#include "parser/stream_format.h"

class CParserInputPin;
class CParserOutputPin;

class CParserFilterBase : public CBaseFilter, private CFormatEvents {
 public:
  // pFormat is the parser's, and outlives the pins and the worker.
  CParserFilterBase(IUnknown* pUnk, REFCLSID clsid, CStreamFormat* pFormat);
  ~CParserFilterBase() override;

  int GetPinCount() override;
  // Makes both pins on the first call; 0 is the input, 1 the output.
  CBasePin* GetPin(int n) override;

  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  // --- the steps the pins and the worker take, in this order; the format
  // answers most of them
  // The input type, from the input pin's CheckMediaType (as it connects,
  // under its m_PinLock, and from QueryAccept): may probe the source. Only
  // S_OK accepts; S_FALSE, E_FAIL and E_INVALIDARG refuse as
  // VFW_E_TYPE_NOT_ACCEPTED, another failure as itself.
  HRESULT CheckInputType(const CMediaType* pmt);
  // Whether this input type goes with this output type: from the output
  // pin's CheckMediaType (under m_InputReadyLock, which the call must not
  // leave the filter with), and from the input's while the output is
  // connected (under its m_PinLock). A failure refuses the type.
  HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut);
  // The buffers asked for, in *pProps: for the source's allocator as the
  // input connects (under its m_PinLock) and for the downstream allocator
  // as the output connects (under m_StateLock and m_OutputPinLock). A
  // failure fails that connection.
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);
  // The output type at iPosition (0 first), under m_InputReadyLock or
  // m_StateLock, only while the input is ready: S_OK gives one,
  // VFW_S_NO_MORE_ITEMS past the end, a failure ends the list.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // On the worker thread, no lock held: S_OK: more to come; S_FALSE: the
  // stream ends with this sample; a failure goes to FillFailed.
  HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample);
  // FillSample failed with hr on the worker thread: a failed read of the
  // source is reported (StreamFailed); a sample fault ends the run quietly.
  void FillFailed(HRESULT hr);
  // A seek's whole restart at rtStart (downstream flush, the worker paused,
  // the cursor moved, the worker resumed): on the seeking thread under the
  // output pin's m_SeekLock, or on the worker thread with no lock, where the
  // restart waits until the worker's call returns; also as the input
  // connects. Its answer is the seek's (S_FALSE: no index to seek in).
  HRESULT RestartAt(REFERENCE_TIME rtStart);
  // The cursor's move of a restart alone; on the worker thread, no lock
  // held, while no sample is being filled.
  void PlaceCursorAt(REFERENCE_TIME rtStart) { m_pFormat->PlaceCursor(rtStart); }
  // On the worker thread, no lock held, before the first sample of every
  // run and of every restart: NewSegment downstream with the segment's
  // start, the stop and the rate, in order with the samples; the rate is
  // the one the segment's samples are stamped for. The downstream answer.
  HRESULT BeginSegment();
  // On the worker thread, no lock held, before each fill: the stop position
  // as it stands now. S_FALSE: delivery has reached it, and the run ends
  // without another sample.
  HRESULT CheckStop();
  // A new rate, from the output pin as RestartAt is called: a worker that
  // pulls begins a new segment at the next frame (downstream flush, the
  // worker paused and resumed, the cursor kept), so the rate holds from
  // there; otherwise (stopped, or the run has ended) the next run's or
  // seek's segment takes it. S_OK.
  HRESULT RestartForRate();
  // Undoes that pin's connection, under its lock (the input's also under
  // m_StateLock and m_AccessLock, its worker ended): the input's lets go
  // of the format's stream. The answer is ignored.
  virtual HRESULT BreakConnect(PIN_DIRECTION dir);
  // A connection's last step, under that pin's lock, with the peer
  // recorded; a failure disconnects it again. The input's has the format
  // make its stream and, when it did, gives its duration to the seeking
  // range and restarts at 0.
  virtual HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pPin);
  // On the worker thread, no lock held, before the first fill of a
  // segment: waits for the stream to reach the cursor's frame. S_OK;
  // another answer when a command for the worker ended the wait.
  HRESULT WaitForCursor() { return m_pFormat->WaitForCursor(); }
  // Ends the worker's waits for the stream: a command is coming. Any thread.
  void InterruptWait() { m_pFormat->InterruptWait(); }
  // The worker has taken that command: it may wait for the stream again.
  void EndInterrupt() { m_pFormat->EndInterrupt(); }
  // The end of the part of the stream a seek lands in at once; -1 while
  // the input is not ready.
  REFERENCE_TIME AvailableEnd();
  // A read failure while streaming, on the worker thread: EC_ERRORABORT
  // with hr to the graph, then end of stream downstream.
  void StreamFailed(HRESULT hr);
  // The worker's end of a release deferred by OnFinalRelease: the base's
  // end, on the worker once it has unwound.
  void DestroyFromWorker() { CBaseFilter::OnFinalRelease(); }
  // True on this filter's worker thread.
  bool OnWorkerThread() const;

  // The output side sees the input's stream only once its connection is
  // complete (index built) and until its disconnection begins. Read and
  // used under InputReadyLock, a leaf lock.
  bool IsInputReady() const REQUIRES(m_InputReadyLock) { return m_bInputReady; }
  void SetInputReady(bool bReady) EXCLUDES(m_InputReadyLock);
  CCritSec* InputReadyLock() RETURN_CAPABILITY(m_InputReadyLock) { return &m_InputReadyLock; }

  // An input connection in progress: Pause (and Run from Stopped) is
  // refused with VFW_E_WRONG_STATE meanwhile.
  void SetInputConnecting(bool bConnecting) REQUIRES(m_StateLock) { m_bInputConnecting = bConnecting; }

  CParserInputPin* InputPin() const { return m_pInPin.get(); }
  CParserOutputPin* OutputPin() const { return m_pOutPin.get(); }
  CCritSec* StateLock() RETURN_CAPABILITY(m_StateLock) { return &m_StateLock; }

 protected:
  bool m_bEndOfStreamSent GUARDED_BY(m_StateLock) = false;
  bool m_bInputConnecting GUARDED_BY(m_StateLock) = false;
  // The CBaseFilter lock: see the top of the file.
  CCritSec m_StateLock ACQUIRED_BEFORE(m_InputReadyLock);
  // Set once, under m_StateLock, before m_bPinsMade; unchanged after.
  std::unique_ptr<CParserInputPin> m_pInPin;
  std::unique_ptr<CParserOutputPin> m_pOutPin;

 private:
  // The last reference going on the worker thread (a downstream filter
  // letting go inside Receive) leaves the destruction to the worker, once
  // it has unwound out of that call.
  void OnFinalRelease() override;
  // Both pins, or false and neither when one cannot be made.
  bool MakePins();
  // Stop's work, under the state lock.
  HRESULT StopLocked() REQUIRES(m_StateLock);
  // Stop on the worker thread, which never waits for the state lock.
  HRESULT StopFromWorker() EXCLUDES(m_StateLock);
  // The stream's index is complete (CFormatEvents), on the format's
  // thread: the exact duration replaces the estimate, and the graph hears
  // of a change (EC_LENGTH_CHANGED).
  void IndexCompleted() override;
  // The format's duration to the seeking range: as the input connects
  // (bConnecting) or as the index completes.
  void PublishDuration(bool bConnecting) EXCLUDES(m_DurationLock);
  // Sends ev to the graph, from any thread that holds no lock of this filter.
  void NotifyGraph(long ev, LONG_PTR param1, LONG_PTR param2);

  CStreamFormat* const m_pFormat;

  // Set under m_StateLock while a Stop may wait for the worker.
  std::atomic<bool> m_bStopUnderWay{false};

  std::atomic<bool> m_bPinsMade;
  // The graph for events from the worker thread, which takes no filter lock.
  std::atomic<IFilterGraph*> m_pEventGraph{nullptr};
  CCritSec m_InputReadyLock;
  bool m_bInputReady GUARDED_BY(m_InputReadyLock) = false;
  // The connection's duration and the index's completion, published in
  // order: whichever of the two comes second sets the seeking range last.
  // Taken before the format's lock and the seeking values' lock.
  CCritSec m_DurationLock;
  bool m_bDurationPublished GUARDED_BY(m_DurationLock) = false;
};

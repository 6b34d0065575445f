// The generic pull-mode parser filter: two pins made on demand, the state
// lock and the streaming lock, pin lookup, Stop and Pause, and the table of
// operations through which the pins and the pull worker reach the parser.
// Every caller goes through the table; the parser overrides what is its own.
//
// Threads
//   Graph threads call IBaseFilter, the pins' IPin and the output pin's
//   IMediaSeeking. A connection of the input pin runs the probe and the
//   index scan on the connecting thread. A seek runs the whole restart on
//   the seeking thread: downstream BeginFlush, the worker's pause, downstream
//   EndFlush, the cursor move, the worker's start.
//   The worker thread (stream_puller.h, one per filter, from the Pause that
//   starts streaming until Stop or the input's disconnection) runs
//   FillSample, Receive and EndOfStream. It takes none of the locks below:
//   the command handshake, not a lock, keeps it apart from the cursor, the
//   sample times and the frame index. A downstream filter may call back on
//   it from inside Receive; only a leaf lock may be reached that way (a
//   Stop holds m_StateLock and m_AccessLock while it waits for the worker).
//
// Locks, outermost first: a thread that holds one takes only locks below it.
//   m_PinLock (input pin)    the input pin's connection operations; held
//                            across the probe and the index scan, and by
//                            Disconnect around m_StateLock.
//   m_SeekLock (output pin)  one seek at a time; held across the restart
//                            and its wait for the worker. Never held
//                            together with m_StateLock.
//   m_StateLock              the filter state and m_bEndOfStreamSent, the
//                            making of the pins, the output pin's
//                            connection (it is that pin's lock). Stop and
//                            Pause hold it throughout, Stop also while it
//                            waits for the worker to end.
//   m_StreamLock             only inside m_StateLock, around StartStreaming
//                            and around the second half of Stop; never held
//                            together with m_AccessLock.
//   m_AccessLock (worker)    the worker's commands and what they change: its
//                            thread, reader, allocator and last command.
//                            Held across the wait for the worker's answer,
//                            across a whole restart and across the input
//                            pin's BreakConnect.
//   m_SeekingValuesLock      leaf: the seeking values only, never held
//     (output pin)           across a call; the one lock the worker thread
//                            may meet (a renderer asking for positions).
// Outside this list: an enumerator's own lock comes before m_StateLock (its
// first Next may make the pins); the worker's handshake events and the
// platform's allocators lock internally and call nothing while they do.
#pragma once

#include <atomic>

#include "platform/base/base_classes.h"

class CParserInputPin;
class CParserOutputPin;

class CParserFilterBase : public CBaseFilter {
 public:
  CParserFilterBase(IUnknown* pUnk, HRESULT* phr, REFCLSID clsid);
  ~CParserFilterBase() override;

  int GetPinCount() override;
  // Makes both pins on the first call; 0 is the input, 1 the output.
  CBasePin* GetPin(int n) override;

  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  // The last reference going on the worker thread (a downstream filter
  // letting go inside Receive) leaves the destruction to the worker, once
  // it has unwound out of that call.
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // --- the table of operations, in this order
  virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
  virtual HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  // S_OK: more to come; S_FALSE: the stream ends with this sample.
  virtual HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample) = 0;
  // FillSample failed with hr on the worker thread: a failed read of the
  // source is reported (StreamFailed); a sample fault ends the run quietly.
  virtual void FillFailed(HRESULT hr);
  virtual HRESULT RestartAt(REFERENCE_TIME rtStart) = 0;
  // The cursor's move of a restart alone; on the worker thread, for a seek
  // made inside one of its calls.
  virtual void PlaceCursorAt(REFERENCE_TIME rtStart) = 0;
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  virtual HRESULT AlterQuality(Quality q);
  virtual HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* pmt);
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
  virtual HRESULT BreakConnect(PIN_DIRECTION dir) = 0;
  virtual HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pPin) = 0;
  // Straight to the downstream IMemInputPin; called on the worker thread.
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  // A read failure while streaming, on the worker thread: EC_ERRORABORT
  // with hr to the graph, then end of stream downstream.
  void StreamFailed(HRESULT hr);
  // The worker's end of a release deferred by NonDelegatingRelease.
  void DestroyFromWorker() { delete this; }
  // TRUE on this filter's worker thread.
  BOOL OnWorkerThread() const;

  // The output side sees the input's stream only once its connection is
  // complete (index built) and until its disconnection begins. Read and
  // used under InputReadyLock, a leaf lock.
  BOOL IsInputReady() const { return m_bInputReady; }
  void SetInputReady(BOOL bReady);
  CCritSec* InputReadyLock() { return &m_InputReadyLock; }

  CParserInputPin* InputPin() const { return m_pInPin; }
  CParserOutputPin* OutputPin() const { return m_pOutPin; }
  CCritSec* StateLock() { return &m_StateLock; }

 protected:
  // Guarded by m_StateLock.
  BOOL m_bEndOfStreamSent;
  // The CBaseFilter lock, the output pin's lock: see the top of the file.
  CCritSec m_StateLock;
  // Brackets StartStreaming and StopStreaming.
  CCritSec m_StreamLock;
  // Set once, under m_StateLock, before m_bPinsMade; unchanged after.
  CParserInputPin* m_pInPin;
  CParserOutputPin* m_pOutPin;

 private:
  // Both pins, or false and neither when one cannot be made.
  bool MakePins();

  std::atomic<bool> m_bPinsMade;
  // The graph for events from the worker thread, which takes no filter lock.
  std::atomic<IFilterGraph*> m_pEventGraph{nullptr};
  CCritSec m_InputReadyLock;
  BOOL m_bInputReady = FALSE;
};

// The pull worker: holds the source's reader and the allocator the source
// granted, and runs one thread that fills samples from that allocator and
// hands them downstream. Clients command the thread through the CAMThread
// handshake under m_AccessLock; the thread itself takes no lock.
//
// The worker's lifetime: while a worker thread exists, the reader, the
// allocator and the filter's frame index that it uses stay, and a Stop
// never reports Stopped while the thread can still deliver. It holds
// because
//   - StopPulling always ends the thread before it returns: a reader whose
//     flush fails delays the stop until the current read is done, it does
//     not cancel it (CommandWorker);
//   - Disconnect releases the reader and the allocator only after
//     StopPulling, under m_AccessLock, which every start takes too;
//   - the input pin frees the frame index only after Disconnect, and its
//     disconnection holds the filter's state lock, so no Pause can start a
//     thread between its stop test and the release;
//   - a pause for a seek always waits for the thread's answer, so the cursor
//     never moves under a sample being filled;
//   - a filter destroyed while it streams ends the thread before its parser
//     part goes.
//
// Calls from the worker thread itself (a downstream filter calling back
// inside Receive or EndOfStream) never wait for the worker:
//   - a seek is noted and returns at once; the worker flushes downstream and
//     moves the cursor when the call it made returns (a rate change, the
//     same without the move);
//   - a stop makes the worker deliver nothing more and idle once it has
//     unwound (the allocator is decommitted at once); a stop from another
//     thread later ends the thread, a start pulls again; a stop made there
//     while another thread's Stop waits for the worker returns at once
//     (the filter's Stop);
//   - the filter's last reference going there leaves the filter to be
//     destroyed by the worker, once it has unwound out of every call.
// Stop decommits the source's allocator before it waits for the worker, so
// a worker waiting for a buffer that downstream holds wakes up.
#pragma once

#include <atomic>

#include "baseclasses/base_classes.h"
#include "baseclasses/com_ptr.h"

class CParserFilterBase;

class CStreamPuller final : public CAMThread {
 public:
  enum Command : DWORD { PULL_PAUSE = 0, PULL_START = 1, PULL_EXIT = 2 };

  explicit CStreamPuller(CParserFilterBase* pParser);

  DWORD ThreadProc() override;
  ~CStreamPuller() override;

  // The source's allocator for pProps (NULL: what the filter's
  // DecideBufferSize asks for), pPreferred offered.
  HRESULT DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps);
  // The worker's calls downstream, through the filter's output pin.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT EndOfStream();
  void OnError(HRESULT hr);
  HRESULT BeginFlush();
  HRESULT EndFlush();

  // Takes the pin's IAsyncReader and an allocator from it.
  HRESULT Connect(IUnknown* pPin, IMemAllocator* pPreferred);
  HRESULT Disconnect();
  HRESULT Active() { return StartPulling(); }
  HRESULT Inactive();
  HRESULT StartPulling();
  HRESULT PausePulling();
  HRESULT StopPulling();
  // The command last sent, for ResumeAfterSeek. On return no sample is
  // being filled: the thread, if there is one, waits for a command.
  DWORD PauseForSeek();
  HRESULT ResumeAfterSeek(DWORD previous);
  // The reader with a reference added; NULL while unconnected.
  IAsyncReader* AcquireReader();

  // A seek made on the worker thread: the worker restarts at rtStart when
  // the call it is in returns. S_OK at once.
  HRESULT RestartFromWorker(REFERENCE_TIME rtStart) EXCLUDES(m_RestartLock);
  // A new segment begun on the worker thread at the cursor (a rate change
  // made there): the worker flushes downstream and sends it when the call
  // it is in returns. S_OK at once.
  HRESULT NewSegmentFromWorker();
  // TRUE from just before the run sends its end of stream until the next
  // run (or a restart made inside that end of stream).
  bool RunEnded() const { return m_bRunEnded.load(); }
  // The owner's last reference went on the worker thread: the worker
  // destroys it once it has unwound.
  void DestroyOwnerOnUnwind();

  // For tests: what is held and what was last commanded.
  IMemAllocator* SampleAllocator() const { return m_pSampleAlloc.Get(); }
  DWORD LastCommand() const { return m_LastCommand; }

 private:
  // Flushes the reader around sending cmd and waiting for the answer; the
  // command goes to the thread even when the reader cannot flush.
  HRESULT CommandWorker(Command cmd);
  void PullSamples();
  void DrainPendingRequests();
  // The pending seek made on the worker thread, if any, taken.
  bool TakePendingRestart(REFERENCE_TIME* prtStart) EXCLUDES(m_RestartLock);
  bool HasPendingRestart() EXCLUDES(m_RestartLock);
  // Marks the run ended, then sends the end of stream downstream.
  void EndRun();

  // Written only under m_AccessLock (the CAMThread lock of client calls).
  // The thread reads the reader and the allocator without it: they change
  // only while no thread exists.
  CComPtr<IAsyncReader> m_pAsyncReader;
  DWORD m_LastCommand;
  CComPtr<IMemAllocator> m_pSampleAlloc;
  CParserFilterBase* const m_pParser;

  // Set on the worker thread by a stop or the owner's release made there;
  // cleared by the start that follows.
  std::atomic<bool> m_bStoppedFromWorker{false};
  std::atomic<bool> m_bDestroyOwnerOnUnwind{false};
  // Set by a client around the reader flush that comes with a command: a
  // read failing meanwhile is the flush's doing, not a fault of the source.
  std::atomic<bool> m_bCommandFlush{false};
  // Set by NewSegmentFromWorker; taken by the run it was made in.
  std::atomic<bool> m_bNewSegmentFromWorker{false};
  std::atomic<bool> m_bRunEnded{false};
  // Leaf: the seek made on the worker thread, never held across a call.
  CCritSec m_RestartLock;
  bool m_bRestartPending GUARDED_BY(m_RestartLock) = false;
  REFERENCE_TIME m_rtPendingRestart GUARDED_BY(m_RestartLock) = 0;
};

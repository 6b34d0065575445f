// The pull worker: holds the source's reader and the allocator the source
// granted, and runs one thread that fills samples from that allocator and
// hands them downstream. Clients command the thread through the CAMThread
// handshake under m_AccessLock; the thread itself takes no lock.
#pragma once

#include "platform/base/base_classes.h"

class CParserFilterBase;

class CStreamPuller : public CAMThread {
 public:
  enum Command : DWORD { PULL_PAUSE = 0, PULL_START = 1, PULL_EXIT = 2 };

  explicit CStreamPuller(CParserFilterBase* pParser);

  DWORD ThreadProc() override;
  ~CStreamPuller() override;

  virtual HRESULT DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps);
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual void OnError(HRESULT hr);
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  // Takes the pin's IAsyncReader and an allocator from it.
  HRESULT Connect(IUnknown* pPin, IMemAllocator* pPreferred);
  HRESULT Disconnect();
  HRESULT Active() { return StartPulling(); }
  HRESULT Inactive();
  HRESULT StartPulling();
  HRESULT PausePulling();
  HRESULT StopPulling();
  // The command last sent, for ResumeAfterSeek.
  DWORD PauseForSeek();
  HRESULT ResumeAfterSeek(DWORD previous);
  // The reader with a reference added; NULL while unconnected.
  IAsyncReader* AcquireReader();

  // For tests: what is held and what was last commanded.
  IMemAllocator* SampleAllocator() const { return m_pSampleAlloc; }
  DWORD LastCommand() const { return m_LastCommand; }

 private:
  void PullSamples();
  void DrainPendingRequests();

  IAsyncReader* m_pAsyncReader;
  DWORD m_LastCommand;
  IMemAllocator* m_pSampleAlloc;
  CParserFilterBase* const m_pParser;
};

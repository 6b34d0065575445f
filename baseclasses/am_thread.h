// A worker thread with a command handshake: a client posts a command and
// waits for the worker's reply; the worker takes commands between jobs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "baseclasses/critical_section.h"
#include "platform/platform.h"

// An event that wakes one waiter (auto-reset) or all (manual reset).
class CAMEvent {
 public:
  explicit CAMEvent(bool bManualReset = false);
  void Set();
  void Reset();
  // Waits at most dwTimeout milliseconds (INFINITE for no limit); TRUE when
  // the event was set.
  bool Wait(DWORD dwTimeout = INFINITE);
  bool Check() { return Wait(0); }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Signal;
  bool m_bSet = false;
  const bool m_bManualReset;
};

class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Guards the command handshake from the client side: one command at a
  // time, held by CallWorker across its wait for the reply (and by derived
  // classes' client operations around it). The worker thread never takes it.
  CCritSec m_AccessLock;

  // Starts the thread running ThreadProc; FALSE when a thread exists already
  // or cannot be started. On windows the thread is a COM multithreaded
  // apartment thread.
  bool Create();
  // Posts dwParam to the worker and waits for its Reply; E_FAIL when no
  // thread exists.
  DWORD CallWorker(DWORD dwParam);
  // Worker side: waits for a command.
  DWORD GetRequest();
  // Worker side: TRUE when a command is waiting (it is not taken); stores it
  // in *pParam when pParam is given.
  bool CheckRequest(DWORD* pParam);
  // Worker side: the answer to the command taken last.
  void Reply(DWORD dw);

  bool ThreadExists() const { return m_pThread.load() != nullptr; }
  // TRUE on this object's own worker thread: a client operation called from
  // there (a downstream filter calling back inside a delivery) must not wait
  // for the thread it runs on.
  bool IsWorkerThread() const;
  // Waits for the thread to end and forgets it. The handle is taken with one
  // atomic exchange, so two closers cannot both join.
  void Close();
  // TRUE while thread waits in CallWorker for an answer or in Close for the
  // thread's end: the worker must then not wait for that thread.
  bool IsWaitedForBy(std::thread::id thread) const;

  // The worker's body: runs on the new thread from Create, with no lock
  // held, taking commands by GetRequest/CheckRequest and answering each
  // with Reply; it returns when it is told to exit, possibly with the
  // object gone (its owner released on this thread). Nothing reads the
  // value it returns.
  virtual DWORD ThreadProc() = 0;

 private:
  // hModule: the module load the thread gives back as its last act.
  static void InitialThreadProc(CAMThread* pThread, HMODULE hModule);

  // The waits of CallWorker and Close, one at a time (m_AccessLock).
  class CWaiting;

  std::atomic<std::thread*> m_pThread{nullptr};
  std::atomic<std::thread::id> m_Waiter{};
  CAMEvent m_EventSend;
  CAMEvent m_EventComplete;
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
};

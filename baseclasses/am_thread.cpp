#include "baseclasses/am_thread.h"

#include <chrono>
#include <new>

#include "baseclasses/platform_glue.h"

CAMEvent::CAMEvent(bool bManualReset) : m_bManualReset(bManualReset) {}

void CAMEvent::Set() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bSet = true;
  m_Signal.notify_all();
}

void CAMEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bSet = false;
}

bool CAMEvent::Wait(DWORD dwTimeout) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  const auto isSet = [this] { return m_bSet; };
  if (dwTimeout == 0) {
    // A look, not a wait: a timed wait of zero still sleeps for the timer
    // slack (tens of microseconds), which the worker would pay per sample.
    if (!m_bSet) return false;
  } else if (dwTimeout == INFINITE) {
    m_Signal.wait(lock, isSet);
  } else if (!m_Signal.wait_for(lock, std::chrono::milliseconds(dwTimeout), isSet)) {
    return false;
  }
  if (!m_bManualReset) m_bSet = false;
  return true;
}

// The send event is manual-reset so that CheckRequest can look without
// taking the command; GetRequest and Reply reset it.
CAMThread::CAMThread(HRESULT*) : m_EventSend(true), m_EventComplete(false) {}

CAMThread::~CAMThread() { Close(); }

namespace {
// The CAMThread whose ThreadProc runs on this thread, if any.
thread_local const CAMThread* t_pRunningThread = nullptr;
// Set when this thread let go of its own thread object (Close on itself):
// nobody will join it.
thread_local bool t_bDetached = false;
}  // namespace

void CAMThread::InitialThreadProc(CAMThread* pThread, HMODULE hModule) {
  PlatformEnterWorkerThread();
  t_pRunningThread = pThread;
  // ThreadProc may end with the object gone (its owner released on this
  // thread): nothing of it is touched after the call.
  pThread->ThreadProc();
  t_pRunningThread = nullptr;
  PlatformLeaveWorkerThread();
  PlatformEndWorkerThread(hModule, !t_bDetached);
}

bool CAMThread::IsWorkerThread() const { return t_pRunningThread == this; }

// Marks the calling thread as waiting for the worker while it lives.
class CAMThread::CWaiting {
 public:
  explicit CWaiting(CAMThread* pThread) : m_pThread(pThread) { m_pThread->m_Waiter.store(std::this_thread::get_id()); }
  ~CWaiting() {
    std::thread::id self = std::this_thread::get_id();
    m_pThread->m_Waiter.compare_exchange_strong(self, std::thread::id());
  }
  CWaiting(const CWaiting&) = delete;
  CWaiting& operator=(const CWaiting&) = delete;

 private:
  CAMThread* const m_pThread;
};

bool CAMThread::IsWaitedForBy(std::thread::id thread) const {
  return thread != std::thread::id() && m_Waiter.load() == thread;
}

bool CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return false;
  std::thread* pThread = nullptr;
  const HMODULE hModule = PlatformHoldModule();
  try {
    pThread = new std::thread(InitialThreadProc, this, hModule);
  } catch (...) {  // out of memory or no thread resources
    PlatformReleaseModule(hModule);
    return false;
  }
  m_pThread.store(pThread);
  return true;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = dwParam;
  // Marked before the command goes, so that the worker's Reply ends it.
  CWaiting waiting(this);
  m_EventSend.Set();
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

DWORD CAMThread::GetRequest() {
  m_EventSend.Wait();
  m_EventSend.Reset();
  return m_dwParam;
}

bool CAMThread::CheckRequest(DWORD* pParam) {
  if (!m_EventSend.Check()) return false;
  if (pParam) *pParam = m_dwParam;
  return true;
}

void CAMThread::Reply(DWORD dw) {
  m_dwReturnVal = dw;
  // The client is answered: from here it waits for this thread no more,
  // though it has yet to wake.
  m_Waiter.store(std::thread::id());
  // A command answered is no longer pending, even if it was only looked at.
  m_EventSend.Reset();
  m_EventComplete.Set();
}

void CAMThread::Close() {
  std::thread* pThread = m_pThread.exchange(nullptr);
  if (!pThread) return;
  if (pThread->get_id() == std::this_thread::get_id()) {
    pThread->detach();  // a thread cannot wait for itself
    t_bDetached = true;
  } else if (pThread->joinable()) {
    CWaiting waiting(this);
    pThread->join();
  }
  delete pThread;
}

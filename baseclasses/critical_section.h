// Re-entrant locks held in scopes, as the filter's lock order expects: the
// owning thread may take a lock it already holds.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "baseclasses/thread_annotations.h"

class CAPABILITY("mutex") CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() ACQUIRE() {
    m_Mutex.lock();
    Entered();
  }
  void Unlock() RELEASE() {
    if (--m_cDepth == 0) m_Owner.store(std::thread::id());
    m_Mutex.unlock();
  }
  // Takes the lock only if that needs no wait (or this thread holds it).
  bool TryLock() TRY_ACQUIRE(true) {
    if (!m_Mutex.try_lock()) return false;
    Entered();
    return true;
  }
  // The thread that holds the lock (a default id for none), as it was an
  // instant ago: for a thread that must not wait for a holder that waits
  // for it.
  std::thread::id Owner() const { return m_Owner.load(); }

 private:
  void Entered() {
    if (m_cDepth++ == 0) m_Owner.store(std::this_thread::get_id());
  }

  std::recursive_mutex m_Mutex;
  std::atomic<std::thread::id> m_Owner{};
  int m_cDepth = 0;  // the holder's nesting; only the holder touches it
};

class SCOPED_CAPABILITY CAutoLock {
 public:
  explicit CAutoLock(CCritSec* pLock) ACQUIRE(pLock) : m_pLock(pLock) { m_pLock->Lock(); }
  ~CAutoLock() RELEASE() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

// Re-entrant locks held in scopes, as the filter's lock order expects: the
// owning thread may take a lock it already holds.
#pragma once

#include <mutex>

#include "platform/base/thread_annotations.h"

class CAPABILITY("mutex") CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() ACQUIRE() { m_Mutex.lock(); }
  void Unlock() RELEASE() { m_Mutex.unlock(); }
  // Takes the lock only if that needs no wait (or this thread holds it).
  bool TryLock() TRY_ACQUIRE(true) { return m_Mutex.try_lock(); }

 private:
  std::recursive_mutex m_Mutex;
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

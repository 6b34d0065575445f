// A gate that threads wait at until the test opens it; once open it stays
// open. Every wait is bounded, so a fault ends in a failed check rather
// than a hung test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class CGate {
 public:
  explicit CGate(int msBound = 20000) : m_Bound(msBound) {}

  // Marks the arrival, then waits until the gate opens (or the bound).
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_bArrived = true;
    m_Changed.notify_all();
    m_Changed.wait_for(lock, m_Bound, [&] { return m_bOpen; });
  }
  // False when nothing arrived within the bound.
  bool WaitForArrival() {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, m_Bound, [&] { return m_bArrived; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bOpen = true;
    m_Changed.notify_all();
  }

 private:
  const std::chrono::milliseconds m_Bound;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_bArrived = false, m_bOpen = false;
};

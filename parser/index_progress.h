// How far the frame index is built, shared by the thread that builds it
// (index_builder.h) and the threads that read it. The lock guards what is
// published of the index and the stream's running state; readers hold it
// while they look at the index, whose table of blocks the builder changes
// only under it (frame_index.h). The builder appends without it and takes
// it at each read of the source, to publish what it has scanned.
//
// The entries below lVisible never change again; the builder may still
// widen or drop its last one. A reader that needs frames not yet visible
// waits for the builder's next step, never holding the lock meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"

struct CIndexProgress {
  std::mutex lock;
  std::condition_variable changed;  // notified at every step of the builder and by Interrupt
  // All below under lock.
  LONG lVisible = 0;
  // true: the index is as complete as it will be (the scan ended, or no
  // builder runs: an index built in one go), and every entry is visible.
  bool bComplete = true;
  // The builder has made its last report (the owner's IndexCompleted has
  // returned, or it was cancelled): from then on its thread touches
  // nothing of the stream's but this lock. true while no builder runs.
  bool bReported = true;
  // Set by Interrupt until EndInterrupt: the waiting reader (the worker)
  // returns to take a command, and so does every wait it begins until then.
  // A flag taken by the first wait that saw it would let the worker wait
  // again before the command was posted, with nothing left to wake it.
  bool bInterrupted = false;
  // The scan has read past its first window, or completed within it: what
  // the connection waits for before it returns.
  bool bPastFirstWindow = true;
  bool bCompleteInFirstWindow = true;
  // The entries visible when it read past it: what the connection's
  // estimate of the duration counts from, the same whenever it looks.
  LONG lFirstWindowVisible = 0;

  // The frames a reader may use of an index holding count entries.
  LONG Limit(LONG count) const { return bComplete ? count : lVisible; }

  // Counts the builder's steps and the interrupts, under lock; read without
  // it by a reader about to wait.
  std::atomic<unsigned> steps{0};
  // Where the visible entries end in time, written under lock and read
  // without it: a host asking how far it may seek does not wait for the
  // worker's read, which holds the lock.
  std::atomic<REFERENCE_TIME> rtVisibleEnd{0};

  // Under lock: the state of an index being built (bBuilding) or of one
  // built in one go, or of none.
  void Reset(bool bBuilding) {
    lVisible = 0;
    rtVisibleEnd.store(0, std::memory_order_release);
    bComplete = !bBuilding;
    bReported = !bBuilding;
    bPastFirstWindow = !bBuilding;
    bCompleteInFirstWindow = !bBuilding;
    lFirstWindowVisible = 0;
  }

  void Interrupt() {
    std::lock_guard<std::mutex> guard(lock);
    bInterrupted = true;
    Step();
  }
  // Under lock: a step that waiting readers hear of.
  void Step() {
    steps.store(steps.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    changed.notify_all();
  }
  // With lock held: waits for the next step (or a spurious wake). The
  // builder steps at every read, which from a file in the cache comes in
  // microseconds: a short spin before the sleep spares the reader the
  // wake-up, which would otherwise cost it more than the step's wait.
  void WaitForStep(std::unique_lock<std::mutex>& held) {
    const unsigned before = steps.load(std::memory_order_relaxed);
    held.unlock();
    for (int i = 0; i < kSpins && steps.load(std::memory_order_acquire) == before; ++i) std::this_thread::yield();
    held.lock();
    if (steps.load(std::memory_order_relaxed) == before) changed.wait(held);
  }
  static constexpr int kSpins = 64;
  // The command that Interrupt announced was taken: waits wait again.
  void EndInterrupt() {
    std::lock_guard<std::mutex> guard(lock);
    bInterrupted = false;
  }
};

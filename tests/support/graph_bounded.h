// Bounded waits for graph tests: a call that must return runs on a thread of
// its own and is waited for at most so long (a call that hangs ends the test
// program with a message instead of hanging the test run), and a condition
// is polled for at most so long.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

inline void CallBounded(const char* what, std::function<void()> call, int msTimeout) {
  std::packaged_task<void()> task(std::move(call));
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::milliseconds(msTimeout)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %d ms\n", what, msTimeout);
    std::fflush(stderr);
    std::abort();
  }
  worker.join();
}

// Polls condition until it holds or msTimeout has passed; whether it held.
inline bool BecomesTrueWithin(int msTimeout, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

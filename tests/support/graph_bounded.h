// Runs a call that must return on a thread of its own and waits for it at
// most so long: a call that hangs ends the test program with a message
// instead of hanging the test run.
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

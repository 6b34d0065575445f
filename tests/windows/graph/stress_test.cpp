// Load on one running graph of the runtime's Filter Graph Manager: a few
// threads issue operations in random order — seeks to random times, pause,
// run, stop, duration and position queries — while the grabber's callback
// now and then holds a sample briefly. The state changes and seeks take
// turns, as one controlling thread of a player makes them: Wine's graph
// manager deadlocks inside itself when a Stop or a Pause meets its own
// pending asynchronous Run from another thread (all its threads then wait
// on its lock or its work queue; the filter's worker just waits in the
// paused renderer). The queries and the filter's worker still run against
// them at any time. Afterwards every sample between two
// restarts must be a run of consecutive whole frames from the frame of its
// restart, the graph must stop cleanly, and it must still play the whole
// stream to completion.
#include "tests/windows/graph/graph_test_support.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int kThreads = 3;
constexpr int kOperationsEach = 80;
// The run takes seconds; only a hang reaches this.
constexpr DWORD kStressBoundMs = 120000;

// Ends the program if the block it guards does not finish in time, so a
// hang fails the test with a message instead of stalling the suite.
class Watchdog {
 public:
  explicit Watchdog(DWORD ms)
      : m_Thread([this, ms] {
          std::unique_lock<std::mutex> lock(m_Lock);
          if (!m_Done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bDone; })) {
            std::fprintf(stderr, "the stress run did not end within %lu ms\n", (unsigned long)ms);
            std::fflush(stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_bDone = true;
    }
    m_Done.notify_all();
    m_Thread.join();
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Done;
  bool m_bDone = false;
  std::thread m_Thread;
};

// Empty when each sample continues the one before it, or starts a restart
// at the frame of its media time with presentation time 0.
std::string CheckRuns(const std::vector<RecordedSample>& samples, const std::vector<BYTE>& file,
                      const std::vector<IndexedFrame>& frames) {
  size_t next = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const RecordedSample& s = samples[i];
    const std::string at = "sample " + std::to_string(i) + ": ";
    size_t first = next;
    if (s.bDiscontinuity) {
      first = FrameForTime(frames, s.llMediaStart);
      if (s.rtStart != 0) return at + "a restart not stamped from 0";
    } else {
      if (i == 0) return at + "the first sample is no discontinuity";
      if (s.llMediaStart != samples[i - 1].llMediaStop) return at + "times do not run on";
      if (first >= frames.size()) first = frames.size() - 1;  // the last frame again
    }
    size_t offset = 0, frame = first;
    while (offset < s.bytes.size()) {
      if (frame >= frames.size()) return at + "bytes beyond the last frame";
      const IndexedFrame& f = frames[frame];
      if (s.bytes.size() - offset < size_t(f.lLength)) return at + "a frame split";
      if (!std::equal(s.bytes.begin() + offset, s.bytes.begin() + offset + f.lLength,
                      file.begin() + f.llPosition))
        return at + "frame " + std::to_string(frame) + " differs from the file";
      offset += size_t(f.lLength);
      ++frame;
    }
    next = frame;
  }
  return "";
}

class StressTest : public GraphTest {};

TEST_F(StressTest, RandomOperationsFromSeveralThreadsKeepEveryRunWhole) {
  BuildGraph(GraphDataFile("stereo-44k-cbr"));
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_Graph.Seeking()->GetDuration(&duration));
  const unsigned seed = 20261222u;

  std::mutex control;  // one state change or seek at a time
  std::mutex failuresLock;
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard<std::mutex> lock(failuresLock);
    if (failures.size() < 20) failures.push_back(what);
  };

  {
    Watchdog watchdog(kStressBoundMs);
    std::atomic<bool> done{false};
    std::thread slowSink([&] {
      std::mt19937 random(seed);
      while (!done.load()) {
        m_Graph.Recorder().SetDelayPerSample(random() % 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
      }
      m_Graph.Recorder().SetDelayPerSample(0);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        // COM for this thread, as every caller of the graph needs it.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::mt19937 random(seed + 1 + unsigned(t));
        std::uniform_int_distribution<LONGLONG> when(0, duration);
        for (int i = 0; i < kOperationsEach; ++i) {
          HRESULT hr = S_OK;
          const unsigned op = random() % 7;
          std::unique_lock<std::mutex> turn(control, std::defer_lock);
          if (op <= 4) turn.lock();
          switch (op) {
            case 0:
            case 1: hr = m_Graph.SeekTo(when(random)); break;
            case 2: hr = m_Graph.Control()->Pause(); break;
            case 3: hr = m_Graph.Control()->Run(); break;
            case 4: hr = m_Graph.Control()->Stop(); break;
            case 5: {
              LONGLONG d = 0;
              hr = m_Graph.Seeking()->GetDuration(&d);
              expect(d == duration, "GetDuration gave " + std::to_string(d));
              break;
            }
            default: {
              LONGLONG current = 0, stop = 0;
              hr = m_Graph.Seeking()->GetPositions(&current, &stop);
              break;
            }
          }
          // A transition may still be completing (S_FALSE); nothing may fail.
          char text[64];
          std::snprintf(text, sizeof(text), "an operation gave 0x%08lx", (unsigned long)hr);
          expect(SUCCEEDED(hr), text);
          if (turn.owns_lock()) turn.unlock();
          if (random() % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
        }
        CoUninitialize();
      });
    }
    for (std::thread& w : workers) w.join();
    done = true;
    slowSink.join();
    ASSERT_EQ(S_OK, m_Graph.Stop());
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
  OAFilterState state = State_Running;
  ASSERT_EQ(S_OK, m_Graph.State(&state));
  EXPECT_EQ(State_Stopped, state);
  const std::vector<RecordedSample> during = m_Graph.Recorder().Samples();
  EXPECT_EQ("", CheckRuns(during, m_File, m_Frames));

  // Still plays the whole stream once more.
  m_Graph.Recorder().Clear();
  ASSERT_EQ(S_OK, m_Graph.SeekTo(0));
  RunToCompletion();
  const std::vector<RecordedSample> after = m_Graph.Recorder().Samples();
  EXPECT_EQ("", CheckRuns(after, m_File, m_Frames));
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()), Concatenated(after));
}

}  // namespace

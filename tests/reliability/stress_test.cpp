// Load on one running graph: several threads issue thousands of operations
// in random order — seeks to random times, pause, run, stop and the
// position queries — while the sink now and then blocks briefly in Receive.
// Afterwards every sample between two restarts must be a run of consecutive
// frames from the frame of its restart, no run may have ended twice, and the
// graph must stop cleanly and still play the whole stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/parser_input_pin.h"
#include "filter/stream_puller.h"
#include "tests/reliability/fault_graph.h"
#include "tests/support/graph_release_check.h"
#include "tests/support/mp3_frames.h"

namespace {

constexpr int kThreads = 4;
constexpr int kOperationsEach = 1000;
// The whole run takes seconds; this bound is only reached by a hang.
constexpr int kStressBoundMs = 240000;

// The seed comes from ZARVENT_STRESS_SEED when set, so a failing order can
// be tried again.
unsigned BaseSeed() {
  const char* text = std::getenv("ZARVENT_STRESS_SEED");
  return text != nullptr ? unsigned(std::strtoul(text, nullptr, 10)) : 20261222u;
}

enum class Op { kSeek, kPause, kRun, kStop, kGetDuration, kGetPositions, kGetState };
const Op kOps[] = {Op::kSeek, Op::kSeek, Op::kSeek, Op::kPause, Op::kRun, Op::kStop,
                   Op::kGetDuration, Op::kGetPositions, Op::kGetState};

class Stress : public ::testing::Test {
 protected:
  CReleaseCheck check;
  void TearDown() override { EXPECT_EQ(check.Leftovers(), ""); }
};

TEST_F(Stress, RandomOperationsFromSeveralThreadsKeepEveryRunWhole) {
  // 200 frames (5.2 s) in samples of four frames.
  const std::vector<BYTE> bytes =
      mp3::StreamBytes().Id3v2(100).Frames(mp3::kMpeg1_44k_128k, 200).Id3v1().bytes();
  CFaultGraph g(bytes);
  g.Source()->RecordReads(false);
  g.Source()->GrantBuffers(2000, 4);
  ASSERT_EQ(g.Connect(), S_OK);
  const REFERENCE_TIME duration = g.Stream().GetStreamInfo().rtDuration;
  IMediaSeeking* pSeeking = g.Chain().Seeking();
  const unsigned seed = BaseSeed();
  RecordProperty("seed", std::to_string(seed));

  std::mutex failuresLock;
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard<std::mutex> lock(failuresLock);
    if (failures.size() < 20) failures.push_back(what);
  };

  std::atomic<bool> done{false};
  CallBounded("the stress run", [&] {
    // Blocks the sink for up to half a millisecond, now and then.
    std::thread blocker([&] {
      std::mt19937 random(seed);
      while (!done.load()) {
        g.Sink()->BlockReceive(true);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        g.Sink()->BlockReceive(false);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        std::mt19937 random(seed + 1 + unsigned(t));
        std::uniform_int_distribution<REFERENCE_TIME> when(-5000000, duration + 5000000);
        for (int i = 0; i < kOperationsEach; ++i) {
          const Op op = kOps[random() % (sizeof(kOps) / sizeof(kOps[0]))];
          HRESULT hr = S_OK;
          switch (op) {
            case Op::kSeek: hr = g.Chain().SeekTo(when(random)); break;
            case Op::kPause: hr = g.Chain().Pause(); break;
            case Op::kRun: hr = g.Chain().Run(); break;
            case Op::kStop: hr = g.Chain().Stop(); break;
            case Op::kGetDuration: {
              LONGLONG d = 0;
              hr = pSeeking->GetDuration(&d);
              expect(d == duration, "GetDuration gave " + std::to_string(d));
              break;
            }
            case Op::kGetPositions: {
              LONGLONG current = 0, stop = 0;
              hr = pSeeking->GetPositions(&current, &stop);
              break;
            }
            case Op::kGetState: {
              FILTER_STATE state;
              hr = g.Chain().Filter()->GetState(0, &state);
              break;
            }
          }
          expect(hr == S_OK, "operation " + std::to_string(int(op)) + " gave " + std::to_string(hr));
          // A pause between operations now and then lets the worker deliver.
          if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        }
      });
    }
    for (std::thread& w : workers) w.join();
    done = true;
    blocker.join();
    g.Sink()->BlockReceive(false);
  }, kStressBoundMs);

  for (const std::string& f : failures) ADD_FAILURE() << f;
  ASSERT_EQ(g.Stop(), S_OK);
  EXPECT_FALSE(static_cast<CMpegAudioParser*>(g.Chain().Object())->InputPin()->Puller().ThreadExists())
      << "the worker outlived the stop";
  const DeliveryReport during = g.Delivery(true);
  EXPECT_EQ(during.error, "") << "seed " << seed;
  std::printf("seed %u: %d samples, %d frames, %d restarts, %d ends of stream\n", seed, during.samples,
              during.frames, during.restarts, during.endOfStreams);

  // The graph still plays the whole stream once more, and ends it once.
  const int endsBefore = g.Sink()->EndOfStreamCount();
  const size_t samplesBefore = g.Sink()->SampleCount();
  ASSERT_EQ(g.SeekTo(0), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitForEndOfStream(endsBefore + 1, kBoundMs));
  ASSERT_EQ(g.Stop(), S_OK);
  const DeliveryReport after = g.Delivery(true);
  EXPECT_EQ(after.error, "");
  EXPECT_EQ(after.endOfStreams, endsBefore + 1);
  EXPECT_EQ(after.frames - during.frames, 200);
  EXPECT_GT(g.Sink()->SampleCount(), samplesBefore);
}

}  // namespace

// Seeks racing Stop, Pause and Run from other threads: every call returns,
// a stopped filter has no worker, and the stream still plays correctly
// afterwards.
#include <atomic>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;
using SeekRace = GraphTest;

TEST_F(SeekRace, SeeksAgainstStateChanges) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 4 + 3);
  ConnectAll(bytes);
  Sink()->RecordBytes(false);
  const REFERENCE_TIME duration = FramesDuration(79);
  std::atomic<int> workerOnStoppedFilter{0};
  std::atomic<int> failedCalls{0};

  CallBounded("seeks racing state changes", [&] {
    std::atomic<bool> done{false};
    std::thread toggler([&] {
      for (int i = 0; i < 500; ++i) {
        if (FAILED(i % 3 == 0 ? chain->Pause() : chain->Run())) ++failedCalls;
        if (FAILED(chain->Stop())) ++failedCalls;
        // Only this thread changes the state: stopped means no worker.
        if (Puller().ThreadExists()) ++workerOnStoppedFilter;
      }
      done = true;
    });
    std::vector<std::thread> seekers;
    for (int k = 0; k < 3; ++k) {
      seekers.emplace_back([&, k] {
        for (unsigned i = 0; !done; ++i) {
          const REFERENCE_TIME t = REFERENCE_TIME((i * 7919u + unsigned(k) * 104729u) % 100) *
                                   (duration / 90);
          if (FAILED(chain->SeekTo(t))) ++failedCalls;
        }
      });
    }
    toggler.join();
    for (auto& t : seekers) t.join();
  }, 120000);

  EXPECT_EQ(workerOnStoppedFilter, 0);
  EXPECT_EQ(failedCalls, 0);
  // Settled: a seek to 0 and a run deliver the whole stream once more.
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->Clear();
  Sink()->RecordBytes(true);
  ASSERT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_EQ(samples[0].llMediaStart, 0);
  EXPECT_EQ(Delivered(samples), bytes.bytes());
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
}

}  // namespace

// A downstream filter that calls back into the filter while another thread
// stops it: the state and the filter's info asked from every downstream
// entry point (samples, segments, flushes, the end of stream), and a Stop made from inside a delivery, before or after the
// other thread's Stop has begun. Every call must return; a call that hangs
// ends the test program (CallBounded).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/event_graph.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using StopCallbacks = GraphTest;


TEST_F(StopCallbacks, StateAndInfoFromEveryDownstreamCallWhileAnotherThreadStops) {
  // Samples, flushes and ends of stream all come during the rounds: a seek
  // near the end of the stream runs into the end while the host stops.
  constexpr int kSamples = 200;
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * kSamples));
  Sink()->RecordBytes(false);
  CEventGraph graph;
  ASSERT_EQ(chain->Filter()->JoinFilterGraph(&graph, L"parser"), S_OK);

  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  const auto askUpstream = [&] {
    FILTER_STATE state = FILTER_STATE(-1);
    if (chain->Filter()->GetState(0, &state) != S_OK ||
        (state != State_Stopped && state != State_Paused && state != State_Running))
      ++wrong;
    FILTER_INFO info = {};
    if (chain->Filter()->QueryFilterInfo(&info) != S_OK || info.pGraph != &graph) ++wrong;
    if (info.pGraph) info.pGraph->Release();
    ++answered;
  };
  Sink()->CallAtReceiveEnd(askUpstream);
  Sink()->CallAtEndOfStream(askUpstream);
  Sink()->CallAtBeginFlush(askUpstream);
  Sink()->CallAtEndFlush(askUpstream);
  Sink()->CallAtNewSegment(askUpstream);

  // The graph renames the filter meanwhile, as a host that adds filters does.
  std::atomic<bool> done{false};
  std::thread renamer([&] {
    for (int n = 0; !done; ++n) {
      chain->Filter()->JoinFilterGraph(&graph, n % 2 ? L"parser" : L"the parser, renamed");
      std::this_thread::yield();
    }
  });
  CallBounded("callbacks asking the state and the info while the host stops", [&] {
    for (int round = 0; round < 60; ++round) {
      ASSERT_EQ(chain->SeekTo(0), S_OK);
      ASSERT_EQ(chain->Run(), S_OK);
      ASSERT_TRUE(Sink()->WaitForSamplesOrEnd(Sink()->SampleCount() + 1, kWaitMs));
      const int fromEnd = 1 + round % 4;
      std::thread seeker([&] { chain->SeekTo(FramesDuration(kSampleFrames * (kSamples - fromEnd))); });
      if (round % 3 == 0) Sink()->WaitForEndOfStream(Sink()->EndOfStreamCount() + 1, 50);
      EXPECT_EQ(chain->Stop(), S_OK);
      seeker.join();
      EXPECT_EQ(chain->Stop(), S_OK);
      EXPECT_EQ(chain->State(), State_Stopped);
    }
  }, 60000);
  done = true;
  renamer.join();
  Sink()->CallAtReceiveEnd(nullptr);
  Sink()->CallAtEndOfStream(nullptr);
  Sink()->CallAtBeginFlush(nullptr);
  Sink()->CallAtEndFlush(nullptr);
  Sink()->CallAtNewSegment(nullptr);
  EXPECT_GT(answered, 60);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(Sink()->EndOfStreamCount(), 0) << "no end of stream came while stopping";
  EXPECT_GT(Sink()->CountOf(CRecordingSink::EventKind::kBeginFlush), 0);
  EXPECT_GT(Sink()->CountOf(CRecordingSink::EventKind::kNewSegment), 0);
  EXPECT_EQ(chain->Filter()->JoinFilterGraph(nullptr, nullptr), S_OK);
}

TEST_F(StopCallbacks, AStopFromInsideWhileTheHostStartsTheFilterAgain) {
  // The downstream filter stops the filter from inside Receive and, still
  // inside, stops it again while the host runs it again: that Run waits for
  // the worker to take its start, so the second Stop must not wait for the
  // Run. It comes before the Run, which plays on.
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * 400));
  Sink()->RecordBytes(false);
  std::atomic<bool> armed{true};
  std::atomic<bool> stoppedInside{false};
  std::atomic<bool> hostRunning{false};
  std::atomic<HRESULT> hrFirst{E_FAIL};
  std::atomic<HRESULT> hrSecond{E_FAIL};
  std::atomic<std::thread::id> hostThread{};
  Sink()->CallAtReceiveEnd([&] {
    if (!armed.exchange(false)) return;
    hrFirst = chain->Filter()->Stop();
    stoppedInside = true;
    BecomesTrueWithin(int(kWaitMs), [&] { return hostRunning.load(); });
    // The host's Run has reached its wait for this thread: the case under
    // test, whatever the machine's load (a Stop made before the Run began
    // would be an ordinary Stop of the run).
    BecomesTrueWithin(int(kWaitMs), [&] { return Puller().IsWaitedForBy(hostThread.load()) != FALSE; });
    hrSecond = chain->Filter()->Stop();
  });
  CallBounded("a Stop from inside while the host runs the filter again", [&] {
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return stoppedInside.load(); }));
    EXPECT_EQ(chain->State(), State_Stopped);
    // Counted while the worker is held inside the callback: once the Run
    // has its answer the worker may play the whole stream before this
    // thread runs again, so a count taken after the Run proves nothing.
    const size_t delivered = Sink()->SampleCount();
    const int ends = Sink()->EndOfStreamCount();
    hostThread = std::this_thread::get_id();
    hostRunning = true;
    EXPECT_EQ(chain->Run(), S_OK);
    EXPECT_TRUE(Sink()->WaitForSamples(delivered + 2, kWaitMs))
        << "the Run after the Stops did not play: " << Sink()->SampleCount() << " samples, " << delivered
        << " before the Run";
    EXPECT_TRUE(Sink()->WaitForEndOfStream(ends + 1, kWaitMs)) << "the Run after the Stops did not play to the end";
    EXPECT_EQ(chain->State(), State_Running);
    EXPECT_EQ(chain->Stop(), S_OK);
  }, 60000);
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_EQ(hrFirst, S_OK);
  EXPECT_EQ(hrSecond, S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
}

// Where the downstream filter calls Stop, and whether its Stop or the host's
// comes first.
enum class Inside { kReceive, kEndOfStream };
enum class First { kWorker, kHost };

struct StopRaceCase {
  Inside inside;
  First first;
  const char* name;
};

class StopFromInsideWhileTheHostStops : public GraphTest, public ::testing::WithParamInterface<StopRaceCase> {};

TEST_P(StopFromInsideWhileTheHostStops, BothStopsReturnAndTheFilterStops) {
  const StopRaceCase c = GetParam();
  // A long stream delivers a sample in every round; a short one, run to its
  // end once, ends every later run at once with an end of stream.
  const int samples = c.inside == Inside::kReceive ? 400 : 2;
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * samples));
  Sink()->RecordBytes(false);

  std::atomic<bool> armed{false};
  std::atomic<bool> inCall{false};
  std::atomic<bool> hostStopping{false};
  std::atomic<bool> workerStopped{false};
  std::atomic<HRESULT> hrInside{E_FAIL};
  const auto stopInside = [&] {
    if (!armed.exchange(false)) return;
    if (c.first == First::kHost) {
      inCall = true;
      BecomesTrueWithin(int(kWaitMs), [&] { return hostStopping.load(); });
      // Time for the host's Stop to reach its wait for this thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    hrInside = chain->Filter()->Stop();
    workerStopped = true;
  };
  if (c.inside == Inside::kReceive)
    Sink()->CallAtReceiveEnd(stopInside);
  else
    Sink()->CallAtEndOfStream(stopInside);

  CallBounded(c.name, [&] {
    for (int round = 0; round < 40; ++round) {
      inCall = hostStopping = workerStopped = false;
      hrInside = E_FAIL;
      armed = true;
      ASSERT_EQ(chain->Run(), S_OK);
      if (c.first == First::kHost) {
        ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return inCall.load(); })) << "round " << round;
        hostStopping = true;
      } else {
        ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return workerStopped.load(); })) << "round " << round;
      }
      EXPECT_EQ(chain->Stop(), S_OK) << "round " << round;
      ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return workerStopped.load(); })) << "round " << round;
      EXPECT_EQ(hrInside, S_OK) << "round " << round;
      EXPECT_EQ(chain->State(), State_Stopped) << "round " << round;
    }
  }, 60000);
  Sink()->CallAtReceiveEnd(nullptr);
  Sink()->CallAtEndOfStream(nullptr);

  // The filter plays again after all that, and stops as usual.
  CallBounded("the run after the races", [&] {
    ASSERT_EQ(chain->SeekTo(0), S_OK);
    ASSERT_TRUE(chain->RunToEnd(kWaitMs, Sink()->EndOfStreamCount() + 1));
    EXPECT_EQ(chain->Stop(), S_OK);
  }, int(kWaitMs) * 2);
  EXPECT_FALSE(Puller().ThreadExists());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, StopFromInsideWhileTheHostStops,
    ::testing::Values(StopRaceCase{Inside::kReceive, First::kWorker, "a Stop inside Receive, then the host's"},
                      StopRaceCase{Inside::kReceive, First::kHost, "the host's Stop, then one inside Receive"},
                      StopRaceCase{Inside::kEndOfStream, First::kWorker,
                                   "a Stop inside EndOfStream, then the host's"},
                      StopRaceCase{Inside::kEndOfStream, First::kHost,
                                   "the host's Stop, then one inside EndOfStream"}),
    [](const ::testing::TestParamInfo<StopRaceCase>& info) {
      return std::string(info.param.inside == Inside::kReceive ? "Receive" : "EndOfStream") +
             (info.param.first == First::kWorker ? "WorkerFirst" : "HostFirst");
    });

}  // namespace

// The worker's lifetime against what ends or pauses it: while a worker
// thread exists its reader, its allocator and the frame index stay, and a
// Stop never reports Stopped while the worker can still deliver. Checked
// with a source whose reader cannot flush, with a Pause racing the input's
// disconnection, and with the filter's last reference going while it
// streams.
#include <atomic>
#include <ostream>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/gate.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using Kind = CRecordingSink::EventKind;

// How long a caller that must wait for a held worker is watched for going
// on without it. Only the fault lets it go on, and then at once.
constexpr int kWatchMs = 300;

// What is called while the worker is held inside a downstream Receive.
enum class Call { kStop, kSeekWhileRunning, kWorkerDisconnect };

struct FlushFaultCase {
  const char* name;
  Call call;
};

void PrintTo(const FlushFaultCase& c, std::ostream* os) { *os << c.name; }

class ReaderCannotFlush : public GraphTest, public ::testing::WithParamInterface<FlushFaultCase> {
 protected:
  // 19 frames a sample; the seek lands inside the first frame of sample 20.
  static constexpr int kSamples = 40;
  static REFERENCE_TIME SeekTime() { return FramesDuration(19 * 20) + FramesDuration(1) / 2; }

  HRESULT Make(Call call) {
    switch (call) {
      case Call::kStop: return chain->Stop();
      case Call::kSeekWhileRunning: return chain->SeekTo(SeekTime());
      case Call::kWorkerDisconnect: return Puller().Disconnect();
    }
    return E_UNEXPECTED;
  }
};

TEST_P(ReaderCannotFlush, TheCallWaitsForTheWorker) {
  // The reader's flush only hurries a read along; a reader that refuses it
  // must not let a stop, a pause for a seek or a release go ahead of the
  // worker, which is still delivering.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * kSamples);
  ConnectAll(bytes);
  const ULONG sourceRefs = chain->Source()->RefCount();
  chain->Source()->FailBeginFlush(E_FAIL);
  CGate gate(kWaitMs);
  Sink()->CallAtReceiveEnd([&] { gate.Arrive(); });
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(gate.WaitForArrival());

  HRESULT hr = E_FAIL;
  bool bWentOn = true;
  CallBounded(GetParam().name, [&] {
    std::atomic<bool> returned{false};
    const int endFlushes = Sink()->CountOf(Kind::kEndFlush);
    std::thread caller([&] {
      hr = Make(GetParam().call);
      returned = true;
    });
    // Past the worker means returned, or for a seek, through its flush.
    bWentOn = BecomesTrueWithin(kWatchMs, [&] {
      return returned || Sink()->CountOf(Kind::kEndFlush) > endFlushes;
    });
    gate.Open();
    caller.join();
  }, int(kWaitMs) * 2);
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_FALSE(bWentOn) << "the call went ahead of a worker that was still delivering";
  EXPECT_EQ(hr, S_OK);

  switch (GetParam().call) {
    case Call::kStop: {
      EXPECT_EQ(chain->State(), State_Stopped);
      EXPECT_FALSE(Puller().ThreadExists());
      break;
    }
    case Call::kSeekWhileRunning: {
      // Delivery starts again at the seek's frame, marked, and runs on.
      ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
      const auto events = Sink()->Events();
      const auto samples = Sink()->Samples();
      size_t first = samples.size();
      bool bFlushed = false;
      for (const auto& e : events) {
        if (e.kind == Kind::kEndFlush) bFlushed = true;
        if (bFlushed && e.kind == Kind::kSample) {
          first = e.nSample;
          break;
        }
      }
      ASSERT_LT(first, samples.size());
      EXPECT_TRUE(samples[first].bDiscontinuity);
      EXPECT_EQ(samples[first].llMediaStart, SeekTime());
      const std::vector<BYTE> all = bytes.bytes();
      EXPECT_EQ(Delivered(samples, first),
                std::vector<BYTE>(all.begin() + 19 * 20 * kFrameBytes, all.end()))
          << EventSummary(events);
      break;
    }
    case Call::kWorkerDisconnect: {
      EXPECT_FALSE(Puller().ThreadExists());
      EXPECT_EQ(Puller().SampleAllocator(), nullptr);
      EXPECT_EQ(chain->Source()->RefCount(), sourceRefs - 1) << "the reader was not released";
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WorkerLifetime, ReaderCannotFlush,
                         ::testing::Values(FlushFaultCase{"Stop", Call::kStop},
                                           FlushFaultCase{"SeekWhileRunning", Call::kSeekWhileRunning},
                                           FlushFaultCase{"WorkerDisconnect", Call::kWorkerDisconnect}),
                         [](const ::testing::TestParamInfo<FlushFaultCase>& info) {
                           return std::string(info.param.name);
                         });

using WorkerLifetime = GraphTest;

TEST_F(WorkerLifetime, PauseRacingTheInputsDisconnectionComesWhollyBeforeOrAfter) {
  // The input's disconnection tests for Stopped and then releases the
  // index, the reader and the allocator; a Pause in between would start a
  // worker on them. Either the Pause comes first (the disconnection is
  // refused) or after (nothing to stream: end-of-stream downstream).
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 3);
  ASSERT_EQ(chain->ConnectSource(NewSource(bytes)), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  int refused = 0, released = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    HRESULT hrPause = E_FAIL, hrDisconnect = E_FAIL;
    CallBounded("a pause racing a disconnection", [&] {
      std::atomic<int> ready{0};
      auto together = [&] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
      };
      std::thread pauser([&] {
        together();
        hrPause = chain->Pause();
      });
      std::thread disconnecter([&] {
        together();
        hrDisconnect = chain->In()->Disconnect();
      });
      pauser.join();
      disconnecter.join();
    }, int(kWaitMs));
    EXPECT_EQ(hrPause, S_OK);
    if (hrDisconnect == S_OK) {
      ++released;
      EXPECT_FALSE(Puller().ThreadExists());
      EXPECT_EQ(Puller().SampleAllocator(), nullptr);
      EXPECT_FALSE(Parser()->Stream().IsIndexBuilt());
      chain->Source()->Disconnect();
      ASSERT_EQ(chain->Stop(), S_OK);
      ASSERT_EQ(chain->ConnectSource(NewSource(bytes)), S_OK);
    } else {
      ++refused;
      EXPECT_EQ(hrDisconnect, VFW_E_NOT_STOPPED);
      ASSERT_EQ(chain->Stop(), S_OK);
    }
    EXPECT_FALSE(Puller().ThreadExists());
  }
  // Not a check of the scheduler: a note of what the rounds exercised.
  std::printf("disconnections refused %d, done %d\n", refused, released);
}

TEST_F(WorkerLifetime, TheLastReferenceGoingWhileStreamingEndsTheWorkerFirst) {
  // Peers that let go of the pins without a Stop leave the filter streaming
  // on its last reference; it goes with that reference, worker first. The
  // sink holds every sample, so the worker waits for a free one until the
  // release has begun to stop it; then it fills one more sample, which
  // needs the parser whole.
  CMemorySource* pSource = NewSource(StreamBytes().Frames(kFrame, 19 * 40));
  CRecordingSink* pSink = NewSink();
  IBaseFilter* pFilter = NewBareFilter();
  ASSERT_NE(pFilter, nullptr);
  IPin* pIn = nullptr;
  IPin* pOut = nullptr;
  ASSERT_EQ(ConnectBareFilter(pFilter, pSource, pSink, &pIn, &pOut), S_OK);
  pSink->HoldSamples(true);
  ASSERT_EQ(pFilter->Run(0), S_OK);
  // The source's allocator has 10 buffers: all of them are held then.
  ASSERT_TRUE(pSink->WaitForSamples(10, kWaitMs));
  pSource->Disconnect();
  pSink->Disconnect();
  DropReference(pIn);
  DropReference(pOut);
  const int flushesBefore = pSource->GetCounts().beginFlush;
  ULONG left = 1;
  CallBounded("the last release of a streaming filter", [&] {
    std::thread releaser([&] { left = DropReference(pFilter); });
    // The stop flushes the reader before it waits for the worker.
    EXPECT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] {
      return pSource->GetCounts().beginFlush > flushesBefore;
    }));
    pSink->HoldSamples(false);
    pSink->ReleaseHeld();
    releaser.join();
  }, int(kWaitMs) * 2);
  EXPECT_EQ(left, 0u);
  const size_t delivered = pSink->SampleCount();
  EXPECT_FALSE(pSink->WaitForSamples(delivered + 1, 50)) << "a sample came from a filter that is gone";
  EXPECT_EQ(pSource->RefCount(), 1u);
  EXPECT_EQ(pSink->RefCount(), 1u);
}

}  // namespace

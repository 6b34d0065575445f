// Stop, Pause and Run through the filter, and what they do to the worker,
// the allocators and the stream position.
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using States = GraphTest;

// Whether the allocator hands out samples, i.e. is committed.
bool Committed(IMemAllocator* pAlloc) {
  IMediaSample* s = nullptr;
  const HRESULT hr = pAlloc->GetBuffer(&s, nullptr, nullptr, 0);
  if (s != nullptr) DropReference(s);
  return hr == S_OK;
}

TEST_F(States, PauseWithoutInputSendsEndOfStreamOnce) {
  ConnectAll(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  ASSERT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(chain->State(), State_Paused);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  ASSERT_EQ(chain->Pause(), S_OK);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  ASSERT_EQ(chain->Stop(), S_OK);
  ASSERT_EQ(chain->Run(), S_OK);  // through Pause again
  EXPECT_EQ(Sink()->EndOfStreamCount(), 2);
  EXPECT_EQ(EventSummary(Sink()->Events()), "end-of-stream*2");
  EXPECT_FALSE(Puller().ThreadExists());
}

TEST_F(States, PauseWithoutOutputStartsNothing) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 10))), S_OK);
  ASSERT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(chain->State(), State_Paused);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_FALSE(Committed(Puller().SampleAllocator()));
  ASSERT_EQ(chain->Run(), S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
}

TEST_F(States, AllocatorsAndWorkerFollowTheState) {
  ConnectAll(StreamBytes().Frames(kFrame, 10));
  IMemAllocator* out = Sink()->NotifiedAllocator();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(Committed(out));
  EXPECT_FALSE(Committed(Puller().SampleAllocator()));
  // Run from Stopped passes through Pause.
  ASSERT_EQ(chain->Run(), S_OK);
  EXPECT_EQ(chain->State(), State_Running);
  EXPECT_TRUE(Puller().ThreadExists());
  EXPECT_EQ(Puller().LastCommand(), DWORD(CStreamPuller::PULL_START));
  EXPECT_TRUE(Committed(out));
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Puller().LastCommand(), DWORD(CStreamPuller::PULL_EXIT));
  EXPECT_FALSE(Committed(out));
  EXPECT_FALSE(Committed(Puller().SampleAllocator()));
  EXPECT_EQ(chain->Stop(), S_OK);  // stopping twice touches nothing
  EXPECT_EQ(Puller().Inactive(), S_OK);
}

TEST_F(States, StopAndRunContinueAtTheCursor) {
  // Each run stops itself after a few samples (the sink answers S_FALSE);
  // the next run goes on where the last one left off, with no discontinuity.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 12 + 7);
  ConnectAll(bytes);
  size_t stopAt = 1;
  for (int run = 0; Sink()->EndOfStreamCount() == 0 && run < 20; ++run) {
    Sink()->AnswerReceive(S_FALSE, stopAt);
    ASSERT_EQ(run % 2 ? chain->Pause() : chain->Run(), S_OK);
    ASSERT_TRUE(Sink()->WaitForSamplesOrEnd(stopAt + 1, kWaitMs));
    ASSERT_EQ(chain->Stop(), S_OK);
    stopAt = Sink()->SampleCount() + 2;
  }
  const auto samples = Sink()->Samples();
  ASSERT_EQ(Sink()->EndOfStreamCount(), 1);
  EXPECT_EQ(Delivered(samples), bytes.bytes());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].bDiscontinuity, i == 0) << i;
    if (i > 0) {
      EXPECT_EQ(samples[i].llMediaStart, samples[i - 1].llMediaStop) << i;
    }
    EXPECT_EQ(samples[i].rtStart, samples[i].llMediaStart) << i;
  }
}

TEST_F(States, RunAfterTheEndDeliversTheLastFrameAgain) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 20);
  ConnectAll(bytes);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs, 2));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_EQ(samples.size(), 3u);
  const std::vector<BYTE> all = bytes.bytes();
  EXPECT_EQ(samples[2].bytes, std::vector<BYTE>(all.end() - kFrameBytes, all.end()));
  EXPECT_EQ(samples[2].llMediaStart, samples[1].llMediaStop);
  EXPECT_FALSE(samples[2].bDiscontinuity);
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*2 end-of-stream new-segment sample end-of-stream");
}

TEST_F(States, StopDuringABlockedReceiveEndsWhenTheReceiveReturns) {
  // Stop does not flush downstream: a Receive that blocks holds the stop
  // until it returns, and then the worker leaves.
  ConnectAll(StreamBytes().Frames(kFrame, 19 * 20));
  Sink()->BlockReceive(true);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitUntilBlocked(kWaitMs));
  HRESULT hr = E_FAIL;
  CallBounded("a stop during a blocked Receive", [&] {
    std::thread stopper([&] { hr = chain->Stop(); });
    Sink()->BlockReceive(false);
    stopper.join();
  }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Sink()->CountOf(CRecordingSink::EventKind::kBeginFlush), 0);
  // The samples delivered so far are the stream's start, whole frames.
  const auto samples = Sink()->Samples();
  const std::vector<BYTE> all = StreamBytes().Frames(kFrame, 19 * 20).bytes();
  const std::vector<BYTE> got = Delivered(samples);
  ASSERT_LE(got.size(), all.size());
  EXPECT_EQ(got, std::vector<BYTE>(all.begin(), all.begin() + got.size()));
  EXPECT_EQ(got.size() % kFrameBytes, 0u);
}

TEST_F(States, WorkerDisconnectWhilePullingEndsTheThreadFirst) {
  CMemorySource* src = NewSource(StreamBytes().Frames(kFrame, 19 * 40));
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  Sink()->HoldSamples(true);  // the worker stalls, pulling
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitForSamples(10, kWaitMs));
  const ULONG held = src->RefCount();
  // The worker waits in GetBuffer: release the samples from another thread
  // once the disconnection is under way (it flushes the reader first), as a
  // flushing renderer would. Released any earlier, the worker could fill
  // and hand over all of them again before the hold ends, and the
  // disconnection would wait for it for ever.
  const int flushes = src->GetCounts().beginFlush;
  std::thread renderer([&] {
    EXPECT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return src->GetCounts().beginFlush > flushes; }));
    Sink()->HoldSamples(false);
    Sink()->ReleaseHeld();
  });
  EXPECT_EQ(Puller().Disconnect(), S_OK);
  renderer.join();
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Puller().SampleAllocator(), nullptr);
  EXPECT_EQ(src->RefCount(), held - 1);  // the reader went back
  EXPECT_EQ(Puller().StopPulling(), S_FALSE);
  EXPECT_EQ(Puller().PausePulling(), E_UNEXPECTED);
  EXPECT_EQ(Puller().StartPulling(), E_UNEXPECTED);
  ASSERT_EQ(chain->Stop(), S_OK);
}

}  // namespace

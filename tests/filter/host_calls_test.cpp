// What host programs do to the filter from the threads it calls them on: a
// seek, a Stop or the last Release from inside a delivery on the worker
// thread (a sample callback), callbacks into the filter from a downstream
// filter while another thread stops or seeks, and a Stop while the worker
// waits for a buffer that downstream holds. Every call must return; a call
// that hangs ends the test program (CallBounded).
#include <atomic>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using Kind = CRecordingSink::EventKind;
using HostCalls = GraphTest;

// 19 frames a sample; the seek lands inside frame 380, the first of sample 21 (20 samples follow it).
constexpr int kSampleFrames = 19;
REFERENCE_TIME SeekTime() { return FramesDuration(380) + FramesDuration(1) / 2; }

TEST_F(HostCalls, ASeekFromInsideReceiveRestartsThereWhenTheCallReturns) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, kSampleFrames * 40);
  ConnectAll(bytes);
  std::atomic<int> calls{0};
  std::atomic<HRESULT> hrSeek{E_FAIL};
  std::atomic<bool> returnedBeforeFlush{false};
  Sink()->CallAtReceiveEnd([&] {
    if (++calls != 3) return;
    REFERENCE_TIME t = SeekTime();
    hrSeek = chain->Seeking()->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning);
    // The restart waits for this call to return.
    returnedBeforeFlush = Sink()->CountOf(Kind::kBeginFlush) == 0;
  });
  CallBounded("a seek from inside Receive", [&] {
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  }, int(kWaitMs) * 2);
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_EQ(hrSeek, S_OK);
  EXPECT_TRUE(returnedBeforeFlush);

  const auto events = Sink()->Events();
  EXPECT_EQ(EventSummary(events), "new-segment sample*3 begin-flush end-flush new-segment sample*20 end-of-stream");
  const auto samples = Sink()->Samples();
  ASSERT_EQ(samples.size(), 23u);
  EXPECT_EQ(Delivered(samples, 3), std::vector<BYTE>(bytes.bytes().begin() + 380 * kFrameBytes,
                                                     bytes.bytes().end()));
  EXPECT_TRUE(samples[3].bDiscontinuity);
  EXPECT_EQ(samples[3].llMediaStart, SeekTime());
  EXPECT_EQ(samples[3].rtStart, 0);
}

TEST_F(HostCalls, ASeekFromInsideTheLastReceivePlaysAgainWithoutAnEnd) {
  // A host that loops: it seeks back to the start from the callback of the
  // last sample. That run's end is not sent; the run from the start ends.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, kSampleFrames * 3);
  ConnectAll(bytes);
  std::atomic<int> calls{0};
  Sink()->CallAtReceiveEnd([&] {
    if (++calls != 3) return;
    REFERENCE_TIME t = 0;
    chain->Seeking()->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  });
  CallBounded("a seek from inside the last Receive", [&] {
    ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  }, int(kWaitMs) * 2);
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*3 begin-flush end-flush new-segment sample*3 end-of-stream");
  EXPECT_EQ(Delivered(Sink()->Samples(), 3), bytes.bytes());
}

TEST_F(HostCalls, AStopFromInsideReceiveReturnsAndNothingMoreIsDelivered) {
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * 40));
  std::atomic<int> calls{0};
  std::atomic<HRESULT> hrStop{E_FAIL};
  Sink()->CallAtReceiveEnd([&] {
    if (++calls == 2) hrStop = chain->Stop();
  });
  CallBounded("a Stop from inside Receive", [&] {
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return hrStop.load() != E_FAIL; }));
  }, int(kWaitMs) * 2);
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Sink()->WaitForSamples(3, 200)) << "a stopped filter delivered";
  Sink()->CallAtReceiveEnd(nullptr);

  // The filter runs again from where it stopped, and stops as usual.
  CallBounded("the run after a Stop from inside", [&] {
    ASSERT_TRUE(chain->RunToEnd(kWaitMs));
    EXPECT_EQ(chain->Stop(), S_OK);
  }, int(kWaitMs) * 2);
  EXPECT_EQ(Sink()->SampleCount(), 40u);
  EXPECT_FALSE(Puller().ThreadExists());
}

TEST_F(HostCalls, TheLastReleaseFromInsideReceiveDestroysTheFilterOnceTheCallReturns) {
  CMemorySource* pSource = NewSource(StreamBytes().Frames(kFrame, kSampleFrames * 40));
  CRecordingSink* pSink = NewSink();
  IBaseFilter* pFilter = NewBareFilter();
  ASSERT_NE(pFilter, nullptr);
  IPin* pIn = nullptr;
  IPin* pOut = nullptr;
  ASSERT_EQ(ConnectBareFilter(pFilter, pSource, pSink, &pIn, &pOut), S_OK);
  std::atomic<int> calls{0};
  std::atomic<ULONG> left{1};
  std::atomic<bool> released{false};
  std::atomic<bool> runReturned{false};
  pSink->CallAtReceiveEnd([&] {
    // The host's reference goes only once the host is done with Run: the
    // first delivery waits for that.
    if (++calls == 1) BecomesTrueWithin(int(kWaitMs), [&] { return runReturned.load(); });
    if (calls != 2) return;
    // The peers let go of the pins; the host's reference is the last.
    pSource->Disconnect();
    pSink->Disconnect();
    DropReference(pIn);
    DropReference(pOut);
    left = DropReference(pFilter);
    released = true;
  });
  ASSERT_EQ(pFilter->Run(0), S_OK);
  runReturned = true;
  CallBounded("the last release from inside Receive", [&] {
    ASSERT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return released.load(); }));
    // The worker lets go of the source's reader when it destroys the filter.
    EXPECT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return pSource->RefCount() == 1; }));
  }, int(kWaitMs) * 2);
  pSink->CallAtReceiveEnd(nullptr);
  EXPECT_EQ(left, 0u);
  const size_t delivered = pSink->SampleCount();
  EXPECT_FALSE(pSink->WaitForSamples(delivered + 1, 100)) << "a sample came from a filter that is gone";
  EXPECT_TRUE(BecomesTrueWithin(int(kWaitMs), [&] { return pSink->RefCount() == 1; }));
}

TEST_F(HostCalls, DownstreamCallbacksWhileAnotherThreadStopsOrSeeks) {
  // A downstream filter that asks for the position, the duration, the
  // current type and the pins from inside Receive and BeginFlush, while the
  // host stops and seeks from two other threads.
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * 200));
  Sink()->RecordBytes(false);
  std::atomic<int> answered{0};
  const auto askUpstream = [&] {
    AM_MEDIA_TYPE mt = {};
    if (chain->Out()->ConnectionMediaType(&mt) == S_OK) {
      FreeMediaType(mt);
      ++answered;
    }
    REFERENCE_TIME t = 0;
    chain->Seeking()->GetDuration(&t);
    chain->Seeking()->GetStopPosition(&t);
    IEnumPins* pEnum = nullptr;
    if (chain->Filter()->EnumPins(&pEnum) == S_OK) {
      IPin* pins[2] = {};
      ULONG fetched = 0;
      pEnum->Next(2, pins, &fetched);
      for (ULONG i = 0; i < fetched; ++i) DropReference(pins[i]);
      DropReference(pEnum);
    }
  };
  Sink()->CallAtReceiveEnd(askUpstream);
  Sink()->CallAtBeginFlush(askUpstream);
  CallBounded("callbacks racing Stop and seeks", [&] {
    for (int round = 0; round < 60; ++round) {
      ASSERT_EQ(chain->Run(), S_OK);
      ASSERT_TRUE(Sink()->WaitForSamples(size_t(round) + 1, kWaitMs));
      std::thread seeker([&] { chain->SeekTo(FramesDuration(19 * (round % 7))); });
      EXPECT_EQ(chain->Stop(), S_OK);
      seeker.join();
      EXPECT_EQ(chain->Stop(), S_OK);
    }
  }, 60000);
  Sink()->CallAtReceiveEnd(nullptr);
  Sink()->CallAtBeginFlush(nullptr);
  EXPECT_GT(answered, 0);
  EXPECT_FALSE(Puller().ThreadExists());
}

TEST_F(HostCalls, StopWhileTheWorkerWaitsForABufferThatDownstreamHolds) {
  ConnectAll(StreamBytes().Frames(kFrame, kSampleFrames * 40));
  Sink()->HoldSamples(true);
  ASSERT_EQ(chain->Run(), S_OK);
  // The source's allocator has 10 buffers: all of them are held then, and
  // the worker waits for an eleventh.
  ASSERT_TRUE(Sink()->WaitForSamples(10, kWaitMs));
  HRESULT hr = E_FAIL;
  CallBounded("Stop with every buffer held downstream", [&] { hr = chain->Stop(); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Sink()->SampleCount(), 10u);
  Sink()->HoldSamples(false);
  Sink()->ReleaseHeld();
}

}  // namespace

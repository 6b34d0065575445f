// The frame index of a long stream built behind the connection, seen from
// the graph, with a source that delivers slowly: the first sample comes
// before the index is complete and the run is the whole index's; the
// duration is estimated until the index completes and then corrected once;
// a seek past the indexed part lands when the index reaches it; a growing
// file is played as it grows; a Stop parks the builder; disconnection,
// reconnection and teardown let go of everything while it reads.
//
// Nothing here is timed: each check is on the order of events and on the
// state at a point of the run (read inside the sink's Receive, or after a
// call returned). The medium is slow enough that the index cannot be
// complete at those points; a check that says so first is the test's
// premise, not its result.
#include <atomic>

#include "tests/filter/slow_source_fixture.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;
using Kind = CRecordingSink::EventKind;
using BackgroundIndex = SlowSourceTest;

// ---- the first sample and the whole run

TEST_F(BackgroundIndex, TheFirstSampleComesBeforeTheIndexAndTheRunIsTheWholeIndexs) {
  const StreamBytes bytes = LongStream();
  const PlayedFromMemory reference = PlayFromMemory(bytes);
  ASSERT_EQ(reference.events, "new-segment sample*500 end-of-stream");
  CMediumSource* pSource = ConnectSlow(bytes);
  WatchArrivals(pSource);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->CallAtReceiveEnd(nullptr);

  const std::vector<Arrival> arrivals = Arrivals();
  ASSERT_FALSE(arrivals.empty());
  EXPECT_FALSE(arrivals[0].bIndexComplete) << "the first sample waited for the whole index";
  EXPECT_LT(arrivals[0].rtLatest, FramesDuration(kLongFrames));
  EXPECT_EQ(SampleDifference(Sink()->Samples(), reference.samples), "");
  EXPECT_EQ(EventSummary(Sink()->Events()), reference.events);
  EXPECT_EQ(IndexEntries(Stream()), reference.index);
}

// ---- the duration

struct DurationCase {
  const char* name;
  StreamBytes header;  // a header frame before the audio, or nothing
  StreamBytes audio;
  LONGLONG llEstimateFrames;  // what the connection says
  LONGLONG llFrames;          // what the index counts
  DurationSource source;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

// No header frame: the first window's bytes per frame over the whole
// stream, rounded to the nearest frame.
LONGLONG BitRateEstimate(const StreamBytes& audio, LONG firstFrameBytes) {
  return (LONGLONG(audio.size()) + firstFrameBytes / 2) / firstFrameBytes;
}

// The counts a LAME Info frame declares for frames of kFrame after it: the
// audio frames, and the bytes from the header frame to the end.
mp3::XingFields CountsOf(int frames) {
  mp3::XingFields fields;
  fields.frames = uint32_t(frames);
  fields.bytes = uint32_t((frames + 1) * kFrameBytes);
  return fields;
}

class DurationWhileIndexing : public SlowSourceTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(DurationWhileIndexing, IsTheEstimateUntilTheIndexCompletesThenTheCount) {
  const DurationCase& c = GetParam();
  StreamBytes bytes = c.header;
  bytes.Append(c.audio.bytes());
  const REFERENCE_TIME estimate = FramesDuration(int(c.llEstimateFrames));
  const REFERENCE_TIME exact = FramesDuration(int(c.llFrames));
  const bool bChanges = estimate != exact;
  JoinEventGraph();
  ConnectSlow(bytes);
  ASSERT_FALSE(Stream().IsIndexComplete());
  EXPECT_EQ(Stream().ConnectDuration().source, c.source);
  EXPECT_EQ(Stream().ConnectDuration().llFrames, c.llEstimateFrames);
  EXPECT_EQ(Duration(), estimate);
  EXPECT_EQ(StopPosition(), estimate);

  // Played from the start while the index is built: a stop at the
  // estimate is the stream's end, wherever that turns out to be.
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  if (bChanges) {
    ASSERT_TRUE(graph.WaitForEvent(EC_LENGTH_CHANGED, int(kWaitMs)));
  } else {
    Stream().WaitForIndex();
  }
  EXPECT_EQ(Duration(), exact);
  EXPECT_EQ(StopPosition(), exact);
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(Delivered(Sink()->Samples()), c.audio.bytes());
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  EXPECT_EQ(Sink()->Samples().back().llMediaStop, exact);

  // The disconnection ends the builder's thread: what the graph has heard
  // now is all it hears of this stream.
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  EXPECT_EQ(EventCount(EC_LENGTH_CHANGED), bChanges ? 1 : 0);
  EXPECT_EQ(graph.Events().size(), size_t(bChanges ? 1 : 0));
  chain->Filter()->JoinFilterGraph(nullptr, nullptr);
}

// 2,000 frames of 320 kbit/s and 5,000 of 128 kbit/s, 4.17 MB.
StreamBytes FastThenSlow() { return StreamBytes().Frames(mp3::kMpeg1_44k_320k, 2000).Frames(kFrame, 5000); }
StreamBytes SlowThenFast() { return StreamBytes().Frames(kFrame, 5000).Frames(mp3::kMpeg1_44k_320k, 2000); }

INSTANTIATE_TEST_SUITE_P(
    Streams, DurationWhileIndexing,
    ::testing::Values(
        // The first window counts 1,044 bytes a frame: the estimate falls
        // short of the stream, and the run must not stop there.
        DurationCase{"EstimateShorterThanTheStream", StreamBytes(), FastThenSlow(),
                     BitRateEstimate(FastThenSlow(), 1044), 7000, DurationSource::kBitRate},
        DurationCase{"EstimateLongerThanTheStream", StreamBytes(), SlowThenFast(),
                     BitRateEstimate(SlowThenFast(), kFrameBytes), 7000, DurationSource::kBitRate},
        // The Info frame's counts are the stream's: nothing to correct.
        DurationCase{"InfoFrameCountsTheStream", StreamBytes().XingFrame(kFrame, CountsOf(kLongFrames)),
                     LongStream(), kLongFrames, kLongFrames, DurationSource::kHeaderFrame}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a seek past the indexed part

class SeekPastTheIndex : public SlowSourceTest {
 protected:
  // Runs until the first sample has come, the index still far from the end.
  void RunUntilTheFirstSample() {
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(Sink()->WaitForSamples(1, kWaitMs));
  }
  // A seek to t while the index has not reached it: it returns S_OK
  // before the index reaches t.
  void SeekAhead(REFERENCE_TIME t) {
    ASSERT_LT(AvailableLatest(), t);
    HRESULT hr = E_FAIL;
    CallBounded("a seek past the indexed part", [&] { hr = chain->SeekTo(t); }, int(kWaitMs));
    EXPECT_EQ(hr, S_OK);
    ASSERT_LT(AvailableLatest(), t) << "the seek waited for the index";
  }
  // The samples after the last flush begin at t with frame k, a
  // discontinuity, and run on to the stream's end.
  void ExpectPlayedFrom(const StreamBytes& bytes, REFERENCE_TIME t, int k) {
    const auto samples = Sink()->Samples();
    const size_t first = FirstAfterLastFlush(Sink()->Events());
    ASSERT_LT(first, samples.size());
    EXPECT_TRUE(samples[first].bDiscontinuity);
    EXPECT_EQ(samples[first].llMediaStart, t);
    EXPECT_EQ(samples[first].rtStart, 0);
    EXPECT_EQ(Delivered(samples, first), BytesFromFrame(bytes, k));
    for (size_t i = first + 1; i < samples.size(); ++i) EXPECT_FALSE(samples[i].bDiscontinuity) << i;
  }
};

TEST_F(SeekPastTheIndex, ReturnsAtOnceAndTheWorkerStartsAtTheFrameOnceTheIndexReachesIt) {
  const StreamBytes bytes = LongStream();
  CMediumSource* pSource = ConnectSlow(bytes);
  RunUntilTheFirstSample();
  const int k = kLongFrames - 500;
  const REFERENCE_TIME t = InsideFrame(k);
  WatchArrivals(pSource);
  SeekAhead(t);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->CallAtReceiveEnd(nullptr);
  ExpectPlayedFrom(bytes, t, k);
  // The first sample after the seek came once the index had passed t.
  const size_t first = FirstAfterLastFlush(Sink()->Events());
  const std::vector<Arrival> arrivals = Arrivals();
  const size_t watchedFrom = Sink()->SampleCount() - arrivals.size();
  ASSERT_GE(first, watchedFrom);
  EXPECT_GE(arrivals[first - watchedFrom].rtLatest, t);
  // 500 frames from k: 26 samples of 19 and one of 6.
  EXPECT_EQ(Sink()->SampleCount() - first, 27u);
}

TEST_F(SeekPastTheIndex, ASecondSeekDuringTheWaitReplacesTheFirst) {
  const StreamBytes bytes = LongStream();
  ConnectSlow(bytes);
  RunUntilTheFirstSample();
  SeekAhead(InsideFrame(kLongFrames - 100));
  const int k = kLongFrames - 1000;
  SeekAhead(InsideFrame(k));
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  ExpectPlayedFrom(bytes, InsideFrame(k), k);
  // Nothing was delivered for the first seek: between its flush and the
  // second's, no sample.
  const auto events = Sink()->Events();
  int flushes = 0, samplesBetween = 0;
  for (const auto& e : events) {
    if (e.kind == Kind::kEndFlush) ++flushes;
    if (e.kind == Kind::kSample && flushes == 1) ++samplesBetween;
  }
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(samplesBetween, 0);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
}

TEST_F(SeekPastTheIndex, AStopDuringTheWaitReturnsAndTheNextRunStartsThere) {
  const StreamBytes bytes = LongStream();
  ConnectSlow(bytes);
  RunUntilTheFirstSample();
  const int k = kLongFrames - 500;
  SeekAhead(InsideFrame(k));
  HRESULT hr = E_FAIL;
  CallBounded("a stop while the worker waits for the index", [&] { hr = chain->Stop(); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Sink()->SampleCount(), FirstAfterLastFlush(Sink()->Events()));
  // The seek stands: the next run starts at its frame.
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  const size_t first = FirstAfterLastFlush(Sink()->Events());
  ASSERT_LT(first, samples.size());
  EXPECT_EQ(samples[first].llMediaStart, InsideFrame(k));
  EXPECT_EQ(Delivered(samples, first), BytesFromFrame(bytes, k));
}

TEST_F(SeekPastTheIndex, ADisconnectionDuringTheWaitIsRefusedAtOnceAndOnceStoppedLetsGo) {
  const StreamBytes bytes = LongStream();
  CMediumSource* pSource = ConnectSlow(bytes);
  RunUntilTheFirstSample();
  SeekAhead(InsideFrame(kLongFrames - 500));
  HRESULT hr = E_FAIL;
  CallBounded("a disconnection while the worker waits", [&] { hr = chain->In()->Disconnect(); }, int(kWaitMs));
  EXPECT_EQ(hr, VFW_E_NOT_STOPPED);
  ASSERT_EQ(chain->Stop(), S_OK);
  // Stopped with the cursor still waiting for the index, which is not
  // complete: the disconnection ends the builder and lets go.
  EXPECT_FALSE(Stream().IsIndexComplete());
  CallBounded("a disconnection with the seek waiting", [&] { hr = chain->DisconnectSource(); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(pSource->RefCount(), 2u) << "the test's and the chain's references, no more";
}

TEST_F(SeekPastTheIndex, WhileStoppedItReturnsAndADisconnectionLetsGoOfTheBuildersSource) {
  const StreamBytes bytes = LongStream();
  CMediumSource* pSource = ConnectSlow(bytes);
  // Never run: the builder reads on from the connection.
  EXPECT_EQ(chain->SeekTo(InsideFrame(kLongFrames - 1)), S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
  ASSERT_FALSE(Stream().IsIndexComplete());
  HRESULT hr = E_FAIL;
  CallBounded("a disconnection while the builder reads", [&] { hr = chain->DisconnectSource(); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(pSource->RefCount(), 2u);
}

// ---- a file that grows while it is played

const char* PastAvailableName(CMediumSource::PastAvailable past) {
  return past == CMediumSource::PastAvailable::kWait ? "Wait" : "ShortRead";
}

class GrowingFile : public SlowSourceTest, public ::testing::WithParamInterface<CMediumSource::PastAvailable> {};

TEST_P(GrowingFile, IsPlayedAsItGrowsAndEndsAtItsRealEnd) {
  const StreamBytes bytes = LongStream();
  const PlayedFromMemory reference = PlayFromMemory(bytes);
  const LONGLONG total = LONGLONG(bytes.size());
  // A megabyte there, the rest coming at 2 MB/s: a quarter of what the
  // medium reads, so the reader catches up with the file's end and waits
  // there.
  CMediumSource* pSource = NewMediumSource(bytes);
  pSource->SetAvailable(1 << 20, 2e6, GetParam());
  ASSERT_EQ(chain->ConnectSource(pSource), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  const CMediumSource::MediumCounts atConnect = pSource->GetMediumCounts();
  const int lengthsAtConnect = pSource->GetCounts().length;
  pSource->ClearReads();
  WatchArrivals(pSource);
  std::atomic<LONGLONG> availableAtEnd{-1};
  std::atomic<bool> completeAtEnd{false};
  Sink()->CallAtEndOfStream([&] {
    availableAtEnd = pSource->AvailableNow();
    completeAtEnd = Stream().IsIndexComplete();
  });
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->CallAtReceiveEnd(nullptr);
  Sink()->CallAtEndOfStream(nullptr);

  // Every sample came from bytes that were there, the first before the
  // file was whole; and before it was whole, samples came from close to
  // its end: within the window the builder waits to read whole and one
  // sample, where the worker waited for it to grow.
  const std::vector<Arrival> arrivals = Arrivals();
  ASSERT_EQ(arrivals.size(), 500u);
  EXPECT_LT(arrivals[0].llSourceAvailable, total);
  EXPECT_FALSE(arrivals[0].bIndexComplete);
  bool bCaughtUp = false;
  for (size_t i = 0; i < arrivals.size(); ++i) {
    const LONGLONG end = std::min<LONGLONG>(LONGLONG(i + 1) * 19 * kFrameBytes, total);
    ASSERT_LE(end, arrivals[i].llSourceAvailable) << "sample " << i << " came before its bytes";
    if (arrivals[i].llSourceAvailable < total && arrivals[i].llSourceAvailable - end < (512 << 10)) bCaughtUp = true;
  }
  EXPECT_TRUE(bCaughtUp) << "streaming never reached the end of what was there";
  // The end came at the file's real end, once.
  EXPECT_EQ(availableAtEnd.load(), total);
  EXPECT_TRUE(completeAtEnd.load());
  EXPECT_EQ(SampleDifference(Sink()->Samples(), reference.samples), "");
  EXPECT_EQ(EventSummary(Sink()->Events()), reference.events);
  EXPECT_EQ(IndexEntries(Stream()), reference.index);
  EXPECT_GT(pSource->GetCounts().length, lengthsAtConnect) << "the builder never asked how far the file was";
  // Nothing read past what was there: no read waited for the file, none
  // inside it came back short (the look at the header after the last
  // frame ends short at the file's end, as it does on a whole file).
  EXPECT_EQ(pSource->GetMediumCounts().waitsForBytes, atConnect.waitsForBytes);
  for (const CMemorySource::ReadRecord& r : pSource->Reads()) {
    if (r.llPosition + r.lLength > total) continue;
    EXPECT_EQ(r.hr, S_OK) << "a read at " << r.llPosition << " of " << r.lLength;
  }
}

INSTANTIATE_TEST_SUITE_P(ReadsPastTheEnd, GrowingFile,
                         ::testing::Values(CMediumSource::PastAvailable::kWait,
                                           CMediumSource::PastAvailable::kShortRead),
                         [](const auto& info) { return std::string(PastAvailableName(info.param)); });

// ---- a stopped filter reads no more

TEST_F(BackgroundIndex, AStopParksTheBuilderAndAPauseLetsItComplete) {
  const StreamBytes bytes = LongStream();
  CMediumSource* pSource = ConnectSlow(bytes);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitForSamples(1, kWaitMs));
  HRESULT hr = E_FAIL;
  CallBounded("a stop while the index is built", [&] { hr = chain->Stop(); }, int(kWaitMs));
  ASSERT_EQ(hr, S_OK);
  // The test reads the medium itself, twice. The medium serves one
  // request at a time, so the first read ends after the builder's read in
  // flight; during the second, long enough for several of the builder's
  // reads, the medium serves nobody else.
  const LONGLONG size = LONGLONG(bytes.size());
  std::vector<BYTE> buffer(1 << 20);
  ASSERT_EQ(pSource->SyncRead(size - (256 << 10), 256 << 10, buffer.data()), S_OK);
  const int before = pSource->GetMediumCounts().requests;
  ASSERT_EQ(pSource->SyncRead(size - (256 << 10) - (1 << 20), 1 << 20, buffer.data()), S_OK);
  EXPECT_EQ(pSource->GetMediumCounts().requests, before + 1) << "the builder read on after the Stop";
  EXPECT_FALSE(Stream().IsIndexComplete());
  EXPECT_LT(AvailableLatest(), FramesDuration(kLongFrames));

  // Paused again, it reads on to the end.
  ASSERT_EQ(chain->Pause(), S_OK);
  CallBounded("the index after a Pause", [&] { Stream().WaitForIndex(); }, int(kWaitMs));
  EXPECT_EQ(IndexEntries(Stream()), PlayFromMemory(bytes).index);
  EXPECT_EQ(AvailableLatest(), FramesDuration(kLongFrames));
  ASSERT_EQ(chain->Stop(), S_OK);
}

// ---- letting go while the builder reads

TEST_F(BackgroundIndex, ADisconnectionWhileTheBuilderReadsLetsGoAndAnotherSourceIsIndexed) {
  CMediumSource* pFirst = NewMediumSource(LongStream());
  ASSERT_EQ(chain->ConnectSource(pFirst), S_OK);
  ASSERT_FALSE(Stream().IsIndexComplete());
  HRESULT hr = E_FAIL;
  CallBounded("a disconnection while the builder reads", [&] { hr = chain->DisconnectSource(); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(pFirst->RefCount(), 2u) << "the test's and the chain's references, no more";

  // Another stream, of another format: its own index, and its frames only.
  const StreamBytes other = StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 19000);
  CMediumSource* pSecond = NewMediumSource(other);
  CallBounded("a connection after it", [&] { hr = chain->ConnectSource(pSecond); }, int(kWaitMs));
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(pFirst->RefCount(), 1u);
  ASSERT_FALSE(Stream().IsIndexComplete());
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  const PlayedFromMemory reference = PlayFromMemory(other);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(SampleDifference(Sink()->Samples(), reference.samples), "");
  EXPECT_EQ(IndexEntries(Stream()), reference.index);
  EXPECT_EQ(Duration(), mp3::FramesTime(19000, 22050));
}

struct TeardownCase {
  const char* name;
  bool bRun;      // samples flowed
  bool bStop;     // then a Stop parked the builder
  bool bStalled;  // a growing file that stopped growing: both threads wait at its end
};
void PrintTo(const TeardownCase& c, std::ostream* os) { *os << c.name; }

class TeardownWhileIndexing : public SlowSourceTest, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(TeardownWhileIndexing, ReturnsAndLeavesNothingAlive) {
  const TeardownCase& c = GetParam();
  CMediumSource* pSource = NewMediumSource(LongStream());
  // 300 KiB: 736 frames, the 33 samples that the first window's frames
  // fill, give or take the frames the builder still holds back.
  const LONGLONG llStalledAt = 300 << 10;
  if (c.bStalled) pSource->SetAvailable(llStalledAt);
  ASSERT_EQ(chain->ConnectSource(pSource), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  if (c.bRun) {
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(Sink()->WaitForSamples(c.bStalled ? 30 : 1, kWaitMs));
  }
  if (c.bStop) {
    ASSERT_EQ(chain->Stop(), S_OK);
  }
  ASSERT_FALSE(Stream().IsIndexComplete());
  CallBounded("the chain's teardown while the index is built", [&] { chain->Teardown(); }, int(kWaitMs));
  EXPECT_TRUE(chain->FilterDestroyed());
  EXPECT_EQ(pSource->RefCount(), 1u);
  if (c.bStalled) {
    // Nothing came from past the file's available end.
    EXPECT_LE(sinks.back()->SampleCount() * 19 * kFrameBytes, size_t(llStalledAt));
    EXPECT_EQ(sinks.back()->EndOfStreamCount(), 0);
  }
  // The fixture checks that nothing else is left alive.
}

INSTANTIATE_TEST_SUITE_P(States, TeardownWhileIndexing,
                         ::testing::Values(TeardownCase{"Connected", false, false, false},
                                           TeardownCase{"Running", true, false, false},
                                           TeardownCase{"Stopped", true, true, false},
                                           TeardownCase{"RunningAtTheEndOfAStalledFile", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

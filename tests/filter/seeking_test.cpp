// Seeks through the output pin's IMediaSeeking, end to end: while running,
// after the end, while stopped, to extreme times, and the seeking answers
// once a stream is connected.
#include <atomic>
#include <cmath>
#include <limits>

#include "tests/filter/graph_fixture.h"
#include "tests/support/gate.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/stream_peek.h"

namespace {

using mp3::StreamBytes;
class Seeking : public GraphTest {
 protected:
  // The end of frame n (0 first) as the index holds it.
  REFERENCE_TIME FrameEnd(int n) const { return Parser()->Stream().Index().Entry(n).rtEndTime; }
};
using Kind = CRecordingSink::EventKind;

// The sum is taken unsigned because signed overflow is undefined in C++, while unsigned addition
// wraps modulo 2^64. Adding 260625 to INT64_MAX gives INT64_MIN + 260624.
REFERENCE_TIME WrapAdd(REFERENCE_TIME a, REFERENCE_TIME b) {
  return REFERENCE_TIME(uint64_t(a) + uint64_t(b));
}

// The frame number counts from 0 and must not exceed the stream's frame count. The byte offset is
// a plain product, so this holds only for streams made of equal frames with no tags between them:
// frame 191 starts at 191 * 417 = 79647.
std::vector<BYTE> FramesFrom(const StreamBytes& bytes, int frame) {
  const std::vector<BYTE>& all = bytes.bytes();
  return std::vector<BYTE>(all.begin() + size_t(frame) * kFrameBytes, all.end());
}

HRESULT SetStop(IMediaSeeking* s, LONGLONG stop) {
  return s->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

// Samples recorded after the last EndFlush (or all, without one).
size_t FirstAfterFlush(const std::vector<CRecordingSink::Event>& events) {
  // n counts the samples seen so far, which is also the index the next one gets in Samples(). The
  // events sample, sample, end-flush, sample give 2. A flush with no sample after it gives the
  // sample count, so a caller must check the result before indexing with it.
  size_t first = 0, n = 0;
  for (const auto& e : events) {
    if (e.kind == Kind::kSample) ++n;
    if (e.kind == Kind::kEndFlush) first = n;
  }
  return first;
}

TEST_F(Seeking, SeekWhileRunningFlushesAndRestartsAtTheFrame) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 1000);
  ConnectAll(bytes);
  Sink()->BlockReceive(true);  // the worker is inside Receive when the seek comes
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitUntilBlocked(kWaitMs));
  HRESULT hr = E_FAIL;
  CallBounded("a seek while running", [&] { hr = chain->SeekTo(50000000); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  Sink()->BlockReceive(false);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);

  const auto events = Sink()->Events();
  const auto samples = Sink()->Samples();
  // 809 frames from the 192nd on: 42 full samples and one of 11 frames.
  EXPECT_EQ(EventSummary(events), "new-segment sample begin-flush end-flush new-segment sample*43 end-of-stream");
  // The run's segment, then the seek's: from the new start, to the stop.
  const auto segments = Sink()->Segments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].tStart, 0);
  EXPECT_EQ(segments[1].tStart, 50000000);
  EXPECT_EQ(segments[1].tStop, FrameEnd(999));
  EXPECT_EQ(segments[1].dRate, 1.0);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  ASSERT_GT(samples.size(), 2u);
  // From the frame that holds 5 s (the 192nd, at byte 79647) to the end.
  const auto& first = samples[1];
  EXPECT_TRUE(first.bDiscontinuity);
  EXPECT_EQ(first.llMediaStart, 50000000);
  EXPECT_EQ(first.llMediaStop, 50000000 + FramesDuration(19));
  EXPECT_EQ(first.rtStart, 0);
  EXPECT_EQ(first.rtStop, FramesDuration(19));
  EXPECT_EQ(Delivered(samples, 1), FramesFrom(bytes, 191));
  for (size_t i = 2; i < samples.size(); ++i) {
    EXPECT_FALSE(samples[i].bDiscontinuity) << i;
    EXPECT_EQ(samples[i].rtStart, samples[i].llMediaStart - 50000000) << i;
  }
}

TEST_F(Seeking, DownstreamMayAskForPositionsWhileASeekWaitsForIt) {
  // A downstream filter that asks the seeking interface (which takes the
  // filter lock) from inside Receive: the seek that waits for the worker to
  // leave that Receive must not hold the filter lock meanwhile.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 20);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  IBaseFilter* f = chain->Filter();
  std::atomic<int> asked{0};
  // Runs on the worker's thread, and counts a round only if all three questions are answered.
  Sink()->CallAtReceiveEnd([&] {
    LONGLONG v = 0;
    FILTER_STATE state;
    if (s->GetDuration(&v) == S_OK && s->GetStopPosition(&v) == S_OK && f->GetState(0, &state) == S_OK)
      ++asked;
  });
  Sink()->BlockReceive(true);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitUntilBlocked(kWaitMs));
  HRESULT hr = E_FAIL;
  // The flush lets the blocked Receive go on to the callback, which then needs the filter lock
  // while the seek waits for the worker. If the seek held that lock, the two would wait for each
  // other and the time bound would be hit.
  CallBounded("a seek while downstream asks for positions", [&] { hr = chain->SeekTo(0); },
              int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  Sink()->BlockReceive(false);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  // The callback refers to locals of this test, so it is removed before they go, and after the
  // Stop, when no worker can be inside it.
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_GT(asked.load(), 1);
  const auto samples = Sink()->Samples();
  EXPECT_EQ(Delivered(samples, FirstAfterFlush(Sink()->Events())), bytes.bytes());
}

TEST_F(Seeking, SeekWhileTheSinkHoldsEveryBuffer) {
  // The worker waits for a buffer the sink keeps; the seek's flush gives
  // them back, so the seek completes.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 30);
  ConnectAll(bytes);
  Sink()->HoldSamples(true);
  ASSERT_EQ(chain->Run(), S_OK);
  // Ten samples are all the buffers the source has, so from here on the worker can get no further
  // one.
  ASSERT_TRUE(Sink()->WaitForSamples(10, kWaitMs));
  HRESULT hr = E_FAIL;
  CallBounded("a seek with every buffer held", [&] { hr = chain->SeekTo(0); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  // The hold ends before the release: in the other order, samples arriving in between would be
  // kept with nobody left to give them back. The stream needs 30 samples, three times the buffers,
  // so it could not reach its end under a lasting hold.
  Sink()->HoldSamples(false);
  Sink()->ReleaseHeld();
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  const size_t from = FirstAfterFlush(Sink()->Events());
  ASSERT_LT(from, samples.size());
  EXPECT_TRUE(samples[from].bDiscontinuity);
  EXPECT_EQ(Delivered(samples, from), bytes.bytes());
}

TEST_F(Seeking, SeekAfterTheEndPlaysAgainWithANewEnd) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Puller().LastCommand(), DWORD(CStreamPuller::PULL_START));
  // The end of the 10th frame selects that frame: it plays again.
  EXPECT_EQ(chain->SeekTo(FramesDuration(10)), S_OK);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(2, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(EventSummary(Sink()->Events()),
            "new-segment sample*6 end-of-stream begin-flush end-flush new-segment sample*5 end-of-stream");
  const auto samples = Sink()->Samples();
  EXPECT_TRUE(samples[6].bDiscontinuity);
  EXPECT_EQ(samples[6].llMediaStart, FramesDuration(10));
  EXPECT_EQ(samples[6].rtStart, 0);
  EXPECT_EQ(Delivered(samples, 6), FramesFrom(bytes, 9));
}

TEST_F(Seeking, SeekWhileStoppedOnlyMovesThePosition) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 1000);
  ConnectAll(bytes);
  EXPECT_EQ(chain->SeekTo(50000000), S_OK);
  EXPECT_TRUE(Sink()->Events().empty());
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Parser()->Stream().Index().Entry(Parser()->Stream().Cursor()).llPosition, 79647);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_EQ(samples[0].llMediaStart, 50000000);
  EXPECT_EQ(samples[0].rtStart, 0);
  EXPECT_EQ(Delivered(samples), FramesFrom(bytes, 191));
  // Searching for the bare word covers both begin-flush and end-flush, over the seek and the run
  // after it.
  EXPECT_EQ(EventSummary(Sink()->Events()).find("flush"), std::string::npos);
}

TEST_F(Seeking, SeekWithOnlyTheInputConnected) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 1000))), S_OK);
  ASSERT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(chain->SeekTo(50000000), S_OK);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Parser()->Stream().Index().Entry(Parser()->Stream().Cursor()).llPosition, 79647);
  EXPECT_TRUE(StreamDiscontinuityPending(Parser()->Stream()));
}

TEST_F(Seeking, ExtremeStartTimes) {
  // Positions are taken as they come; times wrap in two's complement.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  struct Case {
    REFERENCE_TIME t;
    int frame;  // the frame delivery starts at
  };
  const Case cases[] = {{INT64_MIN, 0}, {-1, 0},       {0, 0},         {FramesDuration(1), 0},
                        {FramesDuration(1) + 1, 1},    {FramesDuration(100), 99}, {FramesDuration(100) + 1, 99}, {INT64_MAX, 99},
                        {INT64_MIN + 1, 0}};
  int ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ASSERT_EQ(chain->Stop(), S_OK);
    Sink()->Clear();
    EXPECT_EQ(chain->SeekTo(c.t), S_OK);
    ASSERT_TRUE(chain->RunToEnd(kWaitMs, 1));
    ++ends;
    const auto samples = Sink()->Samples();
    ASSERT_FALSE(samples.empty());
    const int frames = std::min(19, 100 - c.frame);
    EXPECT_TRUE(samples[0].bDiscontinuity);
    EXPECT_EQ(samples[0].llMediaStart, c.t);
    EXPECT_EQ(samples[0].llMediaStop, WrapAdd(c.t, FramesDuration(frames)));
    EXPECT_EQ(samples[0].rtStart, 0);
    EXPECT_EQ(samples[0].rtStop, FramesDuration(frames));
    EXPECT_EQ(Delivered(samples), FramesFrom(bytes, c.frame));
    EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  }
  EXPECT_EQ(ends, int(sizeof(cases) / sizeof(cases[0])));
}

TEST_F(Seeking, RelativeAndIncrementalPositionsWrap) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  IMediaSeeking* s = chain->Seeking();
  struct Case {
    LONGLONG start;
    DWORD startFlags;
    LONGLONG stop;
    DWORD stopFlags;
    LONGLONG wantStart, wantStop;
  };
  const Case cases[] = {
      {INT64_MAX, AM_SEEKING_AbsolutePositioning, 0, 0, INT64_MAX, FramesDuration(100)},
      {INT64_MAX, AM_SEEKING_RelativePositioning, 0, 0, -2, FramesDuration(100)},
      {INT64_MIN, AM_SEEKING_AbsolutePositioning, INT64_MAX, AM_SEEKING_AbsolutePositioning,
       INT64_MIN, INT64_MAX},
      {-1, AM_SEEKING_RelativePositioning, 1, AM_SEEKING_RelativePositioning, INT64_MAX, INT64_MIN},
      {0, 0, -1, AM_SEEKING_IncrementalPositioning, INT64_MAX, INT64_MAX - 1},
      {1, AM_SEEKING_AbsolutePositioning, INT64_MAX, AM_SEEKING_IncrementalPositioning, 1,
       INT64_MIN},
  };
  for (const Case& c : cases) {
    LONGLONG start = c.start, stop = c.stop;
    EXPECT_EQ(s->SetPositions(&start, c.startFlags, &stop, c.stopFlags), S_OK);
    LONGLONG cur = 0, end = 0;
    s->GetPositions(&cur, &end);
    EXPECT_EQ(cur, c.wantStart);
    EXPECT_EQ(end, c.wantStop);
  }
  // Where the last start left the stream, it plays from.
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Sink()->Samples()[0].llMediaStart, 1);
}

TEST_F(Seeking, DeliveryEndsWithTheFrameThatHoldsTheStop) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  struct Case {
    REFERENCE_TIME start, stop;
    int first, last;  // the frames delivered; last < first: none
  };
  const Case cases[] = {
      {0, FrameEnd(30) - 1, 0, 30},             // inside a sample's frames: cut there
      {0, FrameEnd(30), 0, 30},                 // at a frame's end: that frame
      {0, FrameEnd(30) + 1, 0, 31},             // just past: the next one too
      {0, FrameEnd(18), 0, 18},                 // at a sample's own end
      {0, 0, 0, 0},                             // at the start: one frame
      {FrameEnd(49) + 1, FrameEnd(60), 50, 60},  // after a seek
      {FrameEnd(49) + 1, FrameEnd(10), 50, 49},  // before the start: nothing
      {0, FrameEnd(99), 0, 99},                 // the duration: the whole file
      {0, INT64_MAX, 0, 99},                    // past it: the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
    ASSERT_EQ(chain->Stop(), S_OK);
    Sink()->Clear();
    LONGLONG start = c.start, stop = c.stop;
    EXPECT_EQ(s->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
    ASSERT_TRUE(chain->RunToEnd(kWaitMs));
    const auto samples = Sink()->Samples();
    const int frames = c.last - c.first + 1;
    const int nSamples = frames > 0 ? (frames + 18) / 19 : 0;
    EXPECT_EQ(EventSummary(Sink()->Events()),
              "new-segment " + (nSamples == 0 ? std::string() :
                                nSamples == 1 ? std::string("sample ") : "sample*" + std::to_string(nSamples) + " ") +
                  "end-of-stream");
    if (frames <= 0) continue;
    const std::vector<BYTE> all = FramesFrom(bytes, c.first);
    EXPECT_EQ(Delivered(samples), std::vector<BYTE>(all.begin(), all.begin() + frames * kFrameBytes));
    // The last sample ends at the delivered frames' time from the start.
    EXPECT_EQ(samples.back().llMediaStop, c.start + FramesDuration(frames));
    const auto segments = Sink()->Segments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].tStart, c.start);
    EXPECT_EQ(segments[0].tStop, c.stop);
  }
}

TEST_F(Seeking, AStopMovedWhileRunningHoldsFromTheNextSample) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  struct Case {
    REFERENCE_TIME stop;  // set while the first sample (frames 0 to 18) is delivered
    int frames;           // delivered in all
    const char* events;
  };
  const Case cases[] = {
      {FrameEnd(40), 41, "new-segment sample*3 end-of-stream"},
      {FrameEnd(18), 19, "new-segment sample end-of-stream"},
      // Earlier than what was delivered: the end at once.
      {FrameEnd(5), 19, "new-segment sample end-of-stream"},
      {FrameEnd(99), 100, "new-segment sample*6 end-of-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    ASSERT_EQ(chain->Stop(), S_OK);
    EXPECT_EQ(SetStop(s, FrameEnd(99)), S_OK);
    ASSERT_EQ(chain->SeekTo(0), S_OK);
    Sink()->Clear();
    Sink()->BlockReceive(true);
    ASSERT_EQ(chain->Run(), S_OK);
    ASSERT_TRUE(Sink()->WaitUntilBlocked(kWaitMs));
    EXPECT_EQ(SetStop(s, c.stop), S_OK);
    Sink()->BlockReceive(false);
    ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
    EXPECT_EQ(EventSummary(Sink()->Events()), c.events);
    const std::vector<BYTE>& all = bytes.bytes();
    EXPECT_EQ(Delivered(Sink()->Samples()), std::vector<BYTE>(all.begin(), all.begin() + c.frames * kFrameBytes));
  }
}

TEST_F(Seeking, ALaterStopPlaysOnFromTheFrameAfterTheLastOne) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 40);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  EXPECT_EQ(SetStop(s, FrameEnd(9)), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  // The next run, with no seek, goes on where the last one ended.
  EXPECT_EQ(SetStop(s, FrameEnd(39)), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs, 2));
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample end-of-stream new-segment sample*2 end-of-stream");
  EXPECT_EQ(Delivered(Sink()->Samples()), bytes.bytes());
  EXPECT_FALSE(Sink()->Samples()[1].bDiscontinuity);
}

TEST_F(Seeking, ARateStampsTheSamplesFromTheSegmentStart) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  for (double rate : {2.0, 0.5, 3.0}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(chain->Stop(), S_OK);
    Sink()->Clear();
    EXPECT_EQ(s->SetRate(rate), S_OK);
    EXPECT_EQ(chain->SeekTo(FrameEnd(9) + 7), S_OK);
    ASSERT_TRUE(chain->RunToEnd(kWaitMs));
    const auto segments = Sink()->Segments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].tStart, FrameEnd(9) + 7);
    EXPECT_EQ(segments[0].dRate, rate);
    for (const auto& sample : Sink()->Samples()) {
      EXPECT_EQ(sample.rtStart, REFERENCE_TIME(double(sample.llMediaStart - segments[0].tStart) / rate));
      EXPECT_EQ(sample.rtStop, REFERENCE_TIME(double(sample.llMediaStop - segments[0].tStart) / rate));
    }
    EXPECT_EQ(Delivered(Sink()->Samples()), FramesFrom(bytes, 10));
  }
  // Refused rates leave the last one: the next run plays at 3.
  for (double rate : {0.0, -1.0, -0.5, std::nan("")}) EXPECT_EQ(s->SetRate(rate), E_INVALIDARG);
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->Clear();
  EXPECT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Sink()->Segments()[0].dRate, 3.0);
  EXPECT_EQ(Sink()->Samples()[0].rtStop, REFERENCE_TIME(double(FramesDuration(19)) / 3.0));
}

TEST_F(Seeking, ARateChangedWhileRunningBeginsASegmentAtTheNextFrame) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  IMediaSeeking* s = chain->Seeking();
  for (bool fromReceive : {false, true}) {
    SCOPED_TRACE(fromReceive ? "from inside Receive" : "from another thread");
    ASSERT_EQ(chain->Stop(), S_OK);
    EXPECT_EQ(s->SetRate(1.0), S_OK);
    ASSERT_EQ(chain->SeekTo(0), S_OK);
    Sink()->Clear();
    std::atomic<int> calls{0};
    if (fromReceive) {
      Sink()->CallAtReceiveEnd([&] {
        if (calls++ == 0) {
          EXPECT_EQ(s->SetRate(2.0), S_OK);
        }
      });
      ASSERT_TRUE(chain->RunToEnd(kWaitMs));
      Sink()->CallAtReceiveEnd(nullptr);
    } else {
      Sink()->BlockReceive(true);
      ASSERT_EQ(chain->Run(), S_OK);
      ASSERT_TRUE(Sink()->WaitUntilBlocked(kWaitMs));
      HRESULT hr = E_FAIL;
      CallBounded("a rate change while running", [&] { hr = s->SetRate(2.0); }, int(kWaitMs));
      EXPECT_EQ(hr, S_OK);
      Sink()->BlockReceive(false);
      ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
    }
    EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample begin-flush end-flush new-segment sample*5 end-of-stream");
    // Nothing lost, nothing twice: the cursor stays; the segment begins
    // where the first sample ended, a discontinuity stamped from 0 at 2.
    const auto samples = Sink()->Samples();
    EXPECT_EQ(Delivered(samples), bytes.bytes());
    const auto segments = Sink()->Segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].tStart, samples[0].llMediaStop);
    EXPECT_EQ(segments[1].dRate, 2.0);
    EXPECT_TRUE(samples[1].bDiscontinuity);
    EXPECT_EQ(samples[1].llMediaStart, samples[0].llMediaStop);
    EXPECT_EQ(samples[1].rtStart, 0);
    EXPECT_EQ(samples[1].rtStop, REFERENCE_TIME(double(samples[1].llMediaStop - segments[1].tStart) / 2.0));
  }
  // After the end a rate sends nothing (the last frame does not come
  // again); the next seek's segment carries it. The rate comes while the
  // worker is held inside the end of stream, just after the sink has it:
  // as from a graph that has seen its completion before the worker is back.
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(s->SetRate(1.0), S_OK);
  ASSERT_EQ(chain->SeekTo(0), S_OK);
  Sink()->Clear();
  CGate inEndOfStream(int(2 * kWaitMs));
  Sink()->CallAtEndOfStream([&] { inEndOfStream.Arrive(); });
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(inEndOfStream.WaitForArrival()) << "no end of stream";
  const size_t events = Sink()->Events().size();
  HRESULT hr = E_FAIL;
  CallBounded("a rate change at the end", [&] { hr = s->SetRate(0.5); }, int(kWaitMs));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Sink()->Events().size(), events);
  // The seek waits for the worker to leave the gate; the next end passes none.
  Sink()->CallAtEndOfStream(nullptr);
  inEndOfStream.Open();
  EXPECT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(2, kWaitMs));
  // Nothing between the run's end and the seek's flush.
  EXPECT_EQ(EventSummary(Sink()->Events()),
            "new-segment sample*6 end-of-stream begin-flush end-flush new-segment sample*6 end-of-stream");
  EXPECT_EQ(Sink()->Segments().back().dRate, 0.5);
  EXPECT_EQ(Sink()->Segments().back().tStart, 0);
}

TEST_F(Seeking, AStopAloneAndReturnTimeAsAGraphSendsThem) {
  // The graph passes ReturnTime with "no positioning" for the side it does
  // not move, and reads the times back.
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  IMediaSeeking* s = chain->Seeking();
  LONGLONG current = -7, stop = FrameEnd(20);
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime, &stop,
                            AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime),
            S_OK);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(stop, FrameEnd(20));
  // A start moved as a key frame and returned: every frame is one.
  current = FrameEnd(4);
  LONGLONG untouched = 5;
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame |
                                          AM_SEEKING_ReturnTime,
                            &untouched, AM_SEEKING_NoPositioning),
            S_OK);
  EXPECT_EQ(current, FrameEnd(4));
  EXPECT_EQ(untouched, 5);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()).size(), size_t(21 - 4) * kFrameBytes);
  // Modifiers that would be ignored are refused, and nothing moves.
  current = 0;
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_Segment, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(s->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_NoFlush, nullptr, 0), E_INVALIDARG);
  LONGLONG cur = 0, end = 0;
  s->GetPositions(&cur, &end);
  EXPECT_EQ(cur, FrameEnd(4));
  EXPECT_EQ(end, FrameEnd(20));
}

TEST_F(Seeking, AnswersOnceAStreamIsConnected) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  IMediaSeeking* s = chain->Seeking();
  LONGLONG duration = 0, stop = 0, earliest = -1, latest = -1;
  EXPECT_EQ(s->GetDuration(&duration), S_OK);
  EXPECT_EQ(s->GetStopPosition(&stop), S_OK);
  EXPECT_EQ(s->GetAvailable(&earliest, &latest), S_OK);
  EXPECT_EQ(duration, FramesDuration(100));
  EXPECT_EQ(stop, FramesDuration(100));
  EXPECT_EQ(earliest, 0);
  EXPECT_EQ(latest, FramesDuration(100));
  EXPECT_EQ(s->GetAvailable(nullptr, &latest), S_OK);
  // A key-frame seek is a seek: every frame is a key frame.
  LONGLONG pos = FramesDuration(1) + 1;
  EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame |
                                      AM_SEEKING_ReturnTime,
                            nullptr, 0),
            S_OK);
  EXPECT_EQ(pos, FramesDuration(1) + 1);
  EXPECT_EQ(Parser()->Stream().Cursor(), 1);

  // Without the input the index is gone: positions are stored, nothing moves.
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  pos = 777;
  EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_FALSE);
  LONGLONG cur = 0;
  s->GetPositions(&cur, nullptr);
  EXPECT_EQ(cur, 777);
  // The duration stays that of the last stream until another connects.
  EXPECT_EQ(s->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, FramesDuration(100));
}

}  // namespace

// Seeking through the Filter Graph Manager's own IMediaSeeking, which goes
// to the renderer and from there upstream to the filter's output pin.
#include <cstdlib>
#include <string>

#include "tests/windows/graph/graph_test_support.h"
#include "tests/windows/graph/segment_renderer.h"

namespace {

const char* const kFile = "stereo-44k-cbr";
// 2.5 s: inside a frame, so the frame that holds it starts earlier.
const REFERENCE_TIME kSeekTime = 25000000;

class SeekingTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    BuildGraph(GraphDataFile(kFile));
  }

  // From samples[first] on, what a restart at t delivers: the frames from
  // the one that holds t to the end, media times from t, presentation
  // times from 0, a discontinuity on the first sample only.
  void ExpectRestartAt(const std::vector<RecordedSample>& samples, size_t first,
                       REFERENCE_TIME t) {
    ASSERT_LT(first, samples.size());
    const size_t frame = FrameForTime(m_Frames, t);
    const std::vector<RecordedSample> after(samples.begin() + first, samples.end());
    EXPECT_EQ(FrameBytes(m_File, m_Frames, frame, m_Frames.size()), Concatenated(after));
    REFERENCE_TIME expectedStart = t;
    for (size_t i = 0; i < after.size(); ++i) {
      const RecordedSample& s = after[i];
      EXPECT_EQ(i == 0, s.bDiscontinuity) << "sample " << i << " after the seek";
      EXPECT_EQ(expectedStart, s.llMediaStart) << "sample " << i << " after the seek";
      EXPECT_EQ(s.llMediaStart - t, s.rtStart) << "sample " << i << " after the seek";
      EXPECT_EQ(s.llMediaStop - t, s.rtStop) << "sample " << i << " after the seek";
      expectedStart = s.llMediaStop;
    }
  }

  // The first discontinuity at or after index from.
  static size_t NextDiscontinuity(const std::vector<RecordedSample>& samples, size_t from) {
    for (size_t i = from; i < samples.size(); ++i)
      if (samples[i].bDiscontinuity) return i;
    return samples.size();
  }
};

TEST_F(SeekingTest, DurationIsTheIndexDuration) {
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_Graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(m_Facts.rtDuration, duration);
  EXPECT_EQ(m_Frames.back().rtEndTime, duration);
}

TEST_F(SeekingTest, SeekWhileStoppedStartsTheRunAtTheFrameOfTheTime) {
  ASSERT_EQ(S_OK, m_Graph.SeekTo(kSeekTime));
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ExpectRestartAt(samples, 0, kSeekTime);
}

TEST_F(SeekingTest, SeekWhileRunningRestartsWithADiscontinuityAtTheNewFrame) {
  // Slow delivery keeps the stream flowing while the seek happens.
  m_Graph.Recorder().SetDelayPerSample(50);
  const HRESULT hr = m_Graph.Run();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
  ASSERT_TRUE(m_Graph.Recorder().WaitForCount(3, kSampleTimeoutMs));
  const size_t before = m_Graph.Recorder().Count();
  ASSERT_EQ(S_OK, m_Graph.SeekTo(kSeekTime / 2));
  m_Graph.Recorder().SetDelayPerSample(0);
  ASSERT_EQ(S_OK, m_Graph.WaitForCompletion(kCompletionTimeoutMs));

  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  // Samples already on their way when the seek came may still arrive (the
  // one in the grabber's callback, and one the worker had filled); the
  // restart is the first discontinuity after the first sample.
  const size_t restart = NextDiscontinuity(samples, 1);
  ASSERT_LT(restart, samples.size()) << "no discontinuity after the seek";
  EXPECT_LE(restart, before + 2) << "the restart came late";
  ExpectRestartAt(samples, restart, kSeekTime / 2);
}

TEST_F(SeekingTest, SeekAfterTheEndPlaysAgainToASecondCompletion) {
  RunToCompletion();
  m_Graph.DrainCompletions();
  const size_t firstRun = m_Graph.Recorder().Count();
  ASSERT_EQ(S_OK, m_Graph.SeekTo(kSeekTime));
  ASSERT_EQ(S_OK, m_Graph.WaitForCompleteEvent(kCompletionTimeoutMs)) << "no second EC_COMPLETE";
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_GT(samples.size(), firstRun);
  EXPECT_TRUE(samples[firstRun].bDiscontinuity);
  ExpectRestartAt(samples, firstRun, kSeekTime);
}

// What an A-B repeat, a selection or a cut asks: a stop through the graph.
// The run ends with the sample that holds it, cut after that frame, and the
// graph completes.
TEST_F(SeekingTest, AStopThroughTheGraphEndsTheRunAtItsFrame) {
  const REFERENCE_TIME kStop = 20270000;  // 2.027 s, inside a frame
  const size_t last = FrameForTime(m_Frames, kStop);
  ASSERT_LT(last + 1, m_Frames.size());
  struct Way {
    const char* name;
    HRESULT (*set)(CPlaybackTestGraph& graph, REFERENCE_TIME stop);
  };
  const Way ways[] = {
      {"SetPositions with both", [](CPlaybackTestGraph& graph, REFERENCE_TIME stop) {
         LONGLONG start = 0;
         return graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                              AM_SEEKING_AbsolutePositioning);
       }},
      {"SetPositions with the stop alone", [](CPlaybackTestGraph& graph, REFERENCE_TIME stop) {
         return graph.Seeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                              AM_SEEKING_AbsolutePositioning);
       }},
      {"put_StopTime", [](CPlaybackTestGraph& graph, REFERENCE_TIME stop) {
         CComPtr<IMediaPosition> position;
         HRESULT hr = graph.Graph()->QueryInterface(IID_IMediaPosition, position.PutVoid());
         if (FAILED(hr)) return hr;
         return position->put_StopTime(REFTIME(stop) / 1e7);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_EQ(S_OK, m_Graph.Stop());
    ASSERT_EQ(S_OK, m_Graph.SeekTo(0));
    m_Graph.Recorder().Clear();
    ASSERT_EQ(S_OK, way.set(m_Graph, kStop));
    LONGLONG stop = 0;
    ASSERT_EQ(S_OK, m_Graph.Seeking()->GetStopPosition(&stop));
    // put_StopTime goes through seconds in a double: within a unit.
    EXPECT_LE(std::llabs(stop - kStop), 1);
    RunToCompletion();
    const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, last + 1), Concatenated(samples));
    EXPECT_LT(samples.back().llMediaStart, kStop);
    EXPECT_GE(samples.back().llMediaStop, m_Frames[last].rtEndTime - 1);
  }
}

// The runtime's graph keeps its rate to itself (its SetRate reaches no
// filter), so the filter's answer is asked on its pin, inside the runtime.
TEST_F(SeekingTest, RatesThatCannotPlayAreRefusedAndChangeNothing) {
  CComPtr<IMediaSeeking> pin;
  ASSERT_EQ(S_OK, m_Graph.ParserOutput()->QueryInterface(IID_IMediaSeeking, pin.PutVoid()));
  for (double rate : {0.0, -1.0}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(E_INVALIDARG, pin->SetRate(rate));
    double now = 0;
    ASSERT_EQ(S_OK, pin->GetRate(&now));
    EXPECT_EQ(1.0, now);
  }
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_FALSE(samples.empty());
  // Stamped at the normal rate.
  EXPECT_EQ(samples.back().llMediaStop, samples.back().rtStop);
}

// The graph with a renderer that shows where the new segments fall.
class SegmentTest : public GraphTest {
 protected:
  using Kind = CSegmentRenderer::Kind;
  void SetUp() override {
    GraphTest::SetUp();
    ConnectFileOnly(GraphDataFile(kFile));
    m_pRenderer.Attach(CSegmentRenderer::Create());
    ASSERT_TRUE(m_pRenderer);
    ASSERT_EQ(S_OK, m_Graph.ConnectOutputTo(m_pRenderer->Filter(), m_pRenderer->Input(), L"Segment renderer"));
    CComPtr<IAsyncReader> reader;
    ASSERT_EQ(S_OK, m_Graph.SourceReader(&reader));
    ASSERT_EQ(S_OK, ReadStreamReference(reader.Get(), &m_Facts, &m_Frames));
  }
  void TearDown() override {
    m_Graph.Teardown();
    m_pRenderer.Reset();
    GraphTest::TearDown();
  }
  // The events as letters: N new segment, S sample, B and E the flush, X
  // end of stream; samples in a row folded as "S*".
  std::string Summary(const std::vector<CSegmentRenderer::Event>& events) {
    static const char* const kNames[] = {"N", "S", "B", "E", "X"};
    std::string out;
    for (size_t i = 0; i < events.size();) {
      size_t j = i;
      while (j < events.size() && events[j].kind == events[i].kind) ++j;
      if (!out.empty()) out += ' ';
      out += kNames[int(events[i].kind)];
      if (j - i > 1 && events[i].kind == Kind::kSample) out += "*";
      i = j;
    }
    return out;
  }
  CComPtr<CSegmentRenderer> m_pRenderer;
};

TEST_F(SegmentTest, ANewSegmentBeforeTheFirstSampleAndAfterEachSeek) {
  RunToCompletion();
  const REFERENCE_TIME seeks[] = {25000000, 5000000};
  for (REFERENCE_TIME t : seeks) {
    m_Graph.DrainCompletions();
    ASSERT_EQ(S_OK, m_Graph.SeekTo(t));
    ASSERT_EQ(S_OK, m_Graph.WaitForCompleteEvent(kCompletionTimeoutMs));
  }
  const auto events = m_pRenderer->Events();
  // The run's segment, then per seek a flush and a segment before its samples.
  EXPECT_EQ("N S* X B E N S* X B E N S* X", Summary(events));
  std::vector<CSegmentRenderer::Event> segments;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != Kind::kNewSegment) continue;
    segments.push_back(events[i]);
    ASSERT_LT(i + 1, events.size());
    const CSegmentRenderer::Event& first = events[i + 1];
    ASSERT_EQ(Kind::kSample, first.kind);
    EXPECT_TRUE(first.bDiscontinuity);
    EXPECT_EQ(events[i].rtFirst, first.rtFirst);
    EXPECT_EQ(0, first.rtStart);
  }
  ASSERT_EQ(3u, segments.size());
  const REFERENCE_TIME starts[] = {0, seeks[0], seeks[1]};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(starts[k], segments[k].rtFirst);
    EXPECT_EQ(m_Facts.rtDuration, segments[k].rtSecond);
    EXPECT_EQ(1.0, segments[k].dRate);
  }
}

TEST_F(SegmentTest, AnEndOfStreamWhilePausedCompletesOnceTheGraphRuns) {
  // The renderer takes samples without waiting for a clock, so the parser
  // can send the whole stream while the graph is only paused; the graph
  // drops completions from before its run, and the renderer completes as a
  // running renderer does.
  ASSERT_EQ(S_OK, m_Graph.Pause());
  const DWORD start = GetTickCount();
  while (m_pRenderer->CountOf(Kind::kEndOfStream) == 0) {
    ASSERT_LT(GetTickCount() - start, kCompletionTimeoutMs) << "no end of stream while paused";
    Sleep(1);
  }
  RunToCompletion();
  EXPECT_EQ(1u, m_pRenderer->CountOf(Kind::kEndOfStream));
}

TEST_F(SegmentTest, ARateFromTheRendererReachesTheSegmentAndTheTimes) {
  // As a renderer hands on the rate a graph gives it.
  ASSERT_EQ(S_OK, static_cast<IMediaSeeking*>(m_pRenderer.Get())->SetRate(2.0));
  RunToCompletion();
  const auto events = m_pRenderer->Events();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(Kind::kNewSegment, events[0].kind);
  EXPECT_EQ(2.0, events[0].dRate);
  size_t samples = 0;
  for (const auto& e : events) {
    if (e.kind != Kind::kSample) continue;
    ++samples;
    EXPECT_EQ(REFERENCE_TIME(double(e.rtFirst - events[0].rtFirst) / 2.0), e.rtStart);
    EXPECT_EQ(REFERENCE_TIME(double(e.rtSecond - events[0].rtFirst) / 2.0), e.rtStop);
  }
  EXPECT_GT(samples, 1u);
}

}  // namespace

// Seeking through the Filter Graph Manager's own IMediaSeeking, which goes
// to the renderer and from there upstream to the filter's output pin.
#include "tests/windows/graph/graph_test_support.h"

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

}  // namespace

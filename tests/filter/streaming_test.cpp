// A run end to end through the pins: what reaches the sink, in whole frames,
// with its times and flags, and how the run ends.
#include "tests/filter/graph_fixture.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using Streaming = GraphTest;
using Kind = CRecordingSink::EventKind;

TEST_F(Streaming, RunDeliversEveryFrameOnceThenOneEndOfStream) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  ConnectAll(bytes);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);  // the worker has left: nothing more can come

  const auto samples = Sink()->Samples();
  // 19 frames per 8000-byte sample: 19, 19, 19, 19, 19, 5.
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_EQ(Delivered(samples), bytes.bytes());
  REFERENCE_TIME end = 0;
  int delivered = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& s = samples[i];
    const int frames = i < 5 ? 19 : 5;
    EXPECT_EQ(s.lActualLength, frames * kFrameBytes);
    EXPECT_EQ(s.hrTime, S_OK);
    EXPECT_EQ(s.hrMediaTime, S_OK);
    // Media and presentation times run on from 0, each the time of the
    // frames delivered so far: nothing adds up a sample's truncation.
    delivered += frames;
    EXPECT_EQ(s.llMediaStart, end);
    EXPECT_EQ(s.llMediaStop, FramesDuration(delivered));
    EXPECT_EQ(s.rtStart, s.llMediaStart);
    EXPECT_EQ(s.rtStop, s.llMediaStop);
    end = s.llMediaStop;
    EXPECT_EQ(s.bDiscontinuity, i == 0);
    EXPECT_TRUE(s.bSyncPoint);
    EXPECT_FALSE(s.bPreroll);
  }
  EXPECT_EQ(samples[0].llMediaStop, FramesDuration(19));
  EXPECT_EQ(samples[1].llMediaStop, FramesDuration(38));
  EXPECT_EQ(samples[5].llMediaStart, FramesDuration(95));
  EXPECT_EQ(samples[5].llMediaStop, FramesDuration(100));
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*6 end-of-stream");
}

TEST_F(Streaming, SamplesComeFromTheSourceAllocator) {
  // Buffers of 1000 bytes hold two frames each: the source's grant, not the
  // request, decides.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 9);
  CMemorySource* src = NewSource(bytes);
  src->GrantBuffers(1000);
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_EQ(samples.size(), 5u);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].lSize, 1000);
    EXPECT_EQ(samples[i].lActualLength, (i < 4 ? 2 : 1) * kFrameBytes);
  }
  EXPECT_EQ(Delivered(samples), bytes.bytes());
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
}

TEST_F(Streaming, FrameLargerThanTheBuffersEndsTheStream) {
  CMemorySource* src = NewSource(StreamBytes().Frames(kFrame, 10));
  src->GrantBuffers(400);  // no frame fits
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  // One empty sample and the end, not empty samples for ever.
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample end-of-stream");
  EXPECT_EQ(Sink()->Samples()[0].lActualLength, 0);
}

TEST_F(Streaming, ReceiveAnswerEndsTheRunWithoutEndOfStream) {
  struct Case {
    HRESULT hr;
    size_t from;
  };
  for (Case c : {Case{S_FALSE, 0}, Case{S_FALSE, 2}, Case{E_FAIL, 0}, Case{E_FAIL, 3},
                 Case{VFW_E_WRONG_STATE, 1}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr << " from " << c.from);
    CGraphChain g(&CMpegAudioParser::CreateInstance);
    CMemorySource* src = CMemorySource::Create(StreamBytes().Frames(kFrame, 200).bytes());
    CRecordingSink* sink = CRecordingSink::Create();
    sink->AnswerReceive(c.hr, c.from);
    ASSERT_EQ(g.Connect(src, sink), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForSamples(c.from + 1, kWaitMs));
    ASSERT_EQ(g.Stop(), S_OK);  // returns once the worker has left
    EXPECT_EQ(sink->SampleCount(), c.from + 1);
    EXPECT_EQ(sink->EndOfStreamCount(), 0);
    g.Teardown();
    EXPECT_TRUE(g.FilterDestroyed());
    EXPECT_EQ(src->RefCount(), 1u);
    EXPECT_EQ(sink->RefCount(), 1u);
    DropReference(src);
    DropReference(sink);
  }
}

TEST_F(Streaming, ReadFailureEndsTheStreamAtTheFrameBefore) {
  // The source fails under the 50th frame's header: the frames before it
  // are delivered and the stream ends.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 100);
  CMemorySource* src = NewSource(bytes);
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  src->FailReadAt(49 * kFrameBytes, E_FAIL);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const std::vector<BYTE> all = bytes.bytes();
  EXPECT_EQ(Delivered(Sink()->Samples()),
            std::vector<BYTE>(all.begin(), all.begin() + 49 * kFrameBytes));
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
}

TEST_F(Streaming, HeldSamplesStallTheWorkerUntilReleased) {
  // The source's ten buffers all held downstream: the worker waits for one
  // to come back, then goes on.
  ConnectAll(StreamBytes().Frames(kFrame, 19 * 15));
  Sink()->HoldSamples(true);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitForSamples(10, kWaitMs));
  EXPECT_EQ(Sink()->HeldCount(), 10u);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 0);
  Sink()->HoldSamples(false);
  Sink()->ReleaseHeld();
  ASSERT_TRUE(Sink()->WaitForEndOfStream(1, kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(Sink()->SampleCount(), 15u);
}

// Two files joined (the first's ID3v1 block, the second's ID3v2 tag between
// them): the run delivers both files' frames and none of the tags' bytes,
// no sample spans the gap, the one after it is a discontinuity with times
// running on, and the duration counts the frames only. A seek past the gap
// starts at the frame that holds the time.
TEST_F(Streaming, JoinedFilesPlayOnPastTheGap) {
  const StreamBytes first = StreamBytes().Frames(kFrame, 30);
  StreamBytes joined = StreamBytes().Frames(kFrame, 30).Id3v1().Id3v2(100).Frames(kFrame, 30);
  ConnectAll(joined);
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(chain->Seeking()->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, FramesDuration(60));
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_EQ(samples.size(), 4u);  // 19 and 11 frames before the gap, 19 and 11 after it
  std::vector<BYTE> frames = first.bytes();
  frames.insert(frames.end(), first.bytes().begin(), first.bytes().end());  // the second file's are the same
  EXPECT_EQ(Delivered(samples), frames);
  const int counts[] = {19, 11, 19, 11};
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].lActualLength, counts[i] * kFrameBytes);
    EXPECT_EQ(samples[i].bDiscontinuity, i == 0 || i == 2);
    if (i > 0) {
      EXPECT_EQ(samples[i].llMediaStart, samples[i - 1].llMediaStop);
      EXPECT_EQ(samples[i].rtStart, samples[i - 1].rtStop);
    }
  }
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*4 end-of-stream");

  // The 36th frame, the sixth of the second file, holds this time.
  ASSERT_EQ(chain->SeekTo(FramesDuration(35) + 1), S_OK);
  EXPECT_EQ(Parser()->Stream().Index().Entry(Parser()->Stream().Cursor()).llPosition,
            30 * kFrameBytes + 128 + 110 + 5 * kFrameBytes);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs, 2));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto after = Sink()->Samples();
  ASSERT_EQ(after.size(), 6u);
  EXPECT_TRUE(after[4].bDiscontinuity);
  EXPECT_EQ(after[4].llMediaStart, FramesDuration(35) + 1);
  EXPECT_EQ(after[4].rtStart, 0);
  EXPECT_EQ(after[4].lActualLength + after[5].lActualLength, 25 * kFrameBytes);
}

TEST_F(Streaming, OneNewSegmentFirstAndNothingAfterTheEnd) {
  ConnectAll(StreamBytes().Frames(kFrame, 30));
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  // Pausing and running again after the end sends nothing: the worker idles.
  ASSERT_EQ(chain->Pause(), S_OK);
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*2 end-of-stream");
  // The whole stream at the normal rate: from 0 to the stop, the duration.
  const auto segments = Sink()->Segments();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].tStart, 0);
  EXPECT_EQ(segments[0].tStop, Parser()->Stream().GetStreamInfo().rtDuration);
  EXPECT_EQ(segments[0].dRate, 1.0);
}

}  // namespace

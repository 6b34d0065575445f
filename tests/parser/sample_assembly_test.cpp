#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "parser/wrapping.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;
// What count frames of kFrame last: 1152 samples each at 44.1 kHz.
REFERENCE_TIME T(LONGLONG count) { return mp3::FramesTime(count, 44100); }

struct SampleRelease {
  void operator()(CMediaSampleDouble* p) const { DropReference(p); }
};
using Sample = std::unique_ptr<CMediaSampleDouble, SampleRelease>;
Sample NewSample(LONG capacity = 8000) { return Sample(CMediaSampleDouble::Create(capacity)); }

struct Stamp {
  HRESULT hr;
  LONG bytes;
  REFERENCE_TIME mediaStart, mediaStop, start, stop;
  BOOL discontinuity;
};

struct Player : ParserHarness {
  explicit Player(const StreamBytes& bytes) : ParserHarness(bytes), data(bytes.bytes()) {
    EXPECT_TRUE(Connect());
  }
  Stamp Fill(LONG capacity = 8000) {
    Sample s = NewSample(capacity);
    const HRESULT hr = stream.FillSample(Reader(), s.get());
    EXPECT_TRUE(s->SyncPoint());
    EXPECT_FALSE(s->Preroll());
    last.assign(s->Data(), s->Data() + s->ActualLength());
    return Stamp{hr, s->ActualLength(), s->MediaStart(), s->MediaStop(), s->Start(), s->Stop(), s->Discontinuity()};
  }
  // The bytes a sample should hold: whole frames from this position.
  std::vector<BYTE> Bytes(LONGLONG position, LONG count) const {
    return std::vector<BYTE>(data.begin() + position, data.begin() + position + count);
  }
  std::vector<BYTE> data;
  std::vector<BYTE> last;
};

TEST(FillSample, FullSampleHoldsNineteenFrames) {
  Player p(StreamBytes().Frames(kFrame, 1000));
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_OK);
  EXPECT_EQ(s.bytes, 7923);  // the 20th frame would pass 8000
  EXPECT_EQ(p.last, p.Bytes(0, 7923));
  EXPECT_EQ(p.stream.Index().Entry(p.stream.Cursor()).llPosition, 19 * 417);
  // 19 frames of 1152 samples: the time of 21,888 samples, truncated once.
  EXPECT_EQ(s.mediaStart, 0);
  EXPECT_EQ(s.mediaStop, T(19));
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.stop, T(19));
  EXPECT_TRUE(s.discontinuity);
  const Stamp second = p.Fill();
  // The second sample ends at 38 frames' time, not twice 19 frames' truncated.
  EXPECT_EQ(second.mediaStart, T(19));
  EXPECT_EQ(second.mediaStop, T(38));
  EXPECT_EQ(second.start, T(19));
  EXPECT_FALSE(second.discontinuity);
  EXPECT_EQ(p.last, p.Bytes(19 * 417, 7923));
}

TEST(FillSample, SampleTimesAreTheIndexTimes) {
  // Ten samples of 19 frames end where the 190th frame does: no sample's
  // truncation adds up.
  Player p(StreamBytes().Frames(kFrame, 1000));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(p.Fill().hr, S_OK);
  EXPECT_EQ(p.stream.RunningEnd(), T(190));
  EXPECT_EQ(p.Entries()[189].rtEndTime, T(190));
}

TEST(FillSample, HundredFramesMakeSixSamples) {
  Player p(StreamBytes().Frames(kFrame, 100));
  const int frames[] = {19, 19, 19, 19, 19, 5};
  LONGLONG position = 0;
  for (int i = 0; i < 6; ++i) {
    const Stamp s = p.Fill();
    EXPECT_EQ(s.hr, i < 5 ? S_OK : S_FALSE) << i;
    EXPECT_EQ(s.bytes, frames[i] * 417) << i;
    EXPECT_EQ(p.last, p.Bytes(position, frames[i] * 417)) << i;
    position += frames[i] * 417;
    if (i == 5) {
      EXPECT_EQ(s.bytes, 2085);
      EXPECT_EQ(s.mediaStart, T(95));
      EXPECT_EQ(s.mediaStop, T(100));  // the duration, as the index says
    }
  }
  EXPECT_EQ(p.stream.Cursor(), p.stream.Index().Count() - 1);
}

TEST(FillSample, RestartInTheMiddle) {
  Player p(StreamBytes().Frames(kFrame, 1000));
  p.Fill();
  // 5 s is inside the 192nd frame: 191 frames end before it.
  p.stream.PlaceCursorAt(50000000);
  ASSERT_LT(T(191), 50000000);
  ASSERT_GE(T(192), 50000000);
  ASSERT_EQ(p.stream.Cursor(), 191);
  EXPECT_EQ(p.stream.Index().Entry(p.stream.Cursor()).llPosition, 191 * 417);
  EXPECT_EQ(p.stream.Index().Entry(p.stream.Cursor()).rtEndTime, T(192));
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_OK);
  EXPECT_EQ(s.bytes, 7923);
  EXPECT_EQ(p.last, p.Bytes(191 * 417, 7923));
  // Times count from the time the seek named.
  EXPECT_EQ(s.mediaStart, 50000000);
  EXPECT_EQ(s.mediaStop, 50000000 + T(19));
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.stop, T(19));
  EXPECT_TRUE(s.discontinuity);
  EXPECT_FALSE(p.Fill().discontinuity);
}

TEST(FillSample, RestartBeyondTheEndDeliversTheLastFrame) {
  Player p(StreamBytes().Frames(kFrame, 100));
  const REFERENCE_TIME t = T(100) + 5000000;
  p.stream.PlaceCursorAt(t);
  EXPECT_EQ(p.stream.Cursor(), p.stream.Index().Count() - 1);
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_FALSE);
  EXPECT_EQ(s.bytes, 417);
  EXPECT_EQ(p.last, p.Bytes(99 * 417, 417));
  EXPECT_EQ(s.mediaStart, t);
  EXPECT_EQ(s.start, 0);
}

TEST(FillSample, RestartAtANegativeTime) {
  Player p(StreamBytes().Frames(kFrame, 100));
  p.stream.PlaceCursorAt(-3000000);
  EXPECT_EQ(p.stream.Cursor(), 0);
  const Stamp s = p.Fill();
  EXPECT_EQ(s.mediaStart, -3000000);
  EXPECT_EQ(s.mediaStop, -3000000 + T(19));
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.stop, T(19));
}

TEST(FillSample, TimesWrapRatherThanOverflow) {
  Player p(StreamBytes().Frames(kFrame, 100));
  p.stream.PlaceCursorAt(INT64_MAX);
  const Stamp s = p.Fill();
  EXPECT_EQ(s.mediaStart, INT64_MAX);
  EXPECT_EQ(s.mediaStop, INT64_MIN + T(1) - 1);
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.stop, T(1));
}

TEST(FillSample, SourceCutInTheLastFrame) {
  Player p(StreamBytes().Frames(kFrame, 100).Cut(10));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.Fill().hr, S_OK);
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_FALSE);
  EXPECT_EQ(s.bytes, 4 * 417);
  EXPECT_EQ(s.mediaStart, T(95));
  EXPECT_EQ(s.mediaStop, T(99));
  EXPECT_EQ(p.stream.Cursor(), p.stream.Index().Count() - 1);
}

TEST(FillSample, AfterTheEndTheLastFrameComesAgain) {
  Player p(StreamBytes().Frames(kFrame, 100));
  for (int i = 0; i < 6; ++i) p.Fill();
  const REFERENCE_TIME end = p.stream.RunningEnd();
  const Stamp again = p.Fill();
  EXPECT_EQ(again.hr, S_FALSE);
  EXPECT_EQ(again.bytes, 417);
  EXPECT_EQ(p.last, p.Bytes(99 * 417, 417));
  EXPECT_EQ(again.mediaStart, end);
  EXPECT_EQ(again.mediaStop, T(101));
  EXPECT_EQ(end, T(100));
  EXPECT_FALSE(again.discontinuity);
}

TEST(FillSample, UnavailableBufferChangesNothing) {
  for (bool giveNull : {false, true}) {
    Player p(StreamBytes().Frames(kFrame, 100));
    Sample s = NewSample();
    if (giveNull)
      s->GiveNullPointer(true);
    else
      s->FailGetPointer(E_OUTOFMEMORY);
    p.source->ClearReads();
    const LONG cursor = p.stream.Cursor();
    EXPECT_EQ(p.stream.FillSample(p.Reader(), s.get()), E_FAIL);
    EXPECT_EQ(s->SetterCalls(), 0);
    EXPECT_TRUE(p.source->Reads().empty());
    EXPECT_EQ(p.stream.Cursor(), cursor);
    EXPECT_EQ(p.stream.RunningEnd(), 0);
    EXPECT_TRUE(p.stream.IsDiscontinuityPending());
  }
}

// A read that fails at an indexed frame is no end of the stream: the frames
// read before it go out, and the fill that meets it first returns the error
// with nothing stamped and the cursor still on that frame.
TEST(FillSample, AReadFailingAtTheCursorReturnsItsErrorAndKeepsTheCursor) {
  Player p(StreamBytes().Frames(kFrame, 100));
  p.source->FailReadAt(0, E_FAIL);
  Sample s = NewSample();
  EXPECT_EQ(p.stream.FillSample(p.Reader(), s.get()), E_FAIL);
  EXPECT_EQ(p.stream.Cursor(), 0);
  EXPECT_EQ(p.stream.RunningEnd(), 0);
  EXPECT_TRUE(p.stream.IsDiscontinuityPending());
  EXPECT_EQ(p.stream.LastReadError().hr, E_FAIL);
  EXPECT_EQ(p.stream.LastReadError().llPosition, 0);
}

TEST(FillSample, AReadFailingAtTheNextEntryDeliversTheFramesSoFarThenTheError) {
  Player p(StreamBytes().Frames(kFrame, 100));
  p.source->AddReadFault(CMemorySource::ReadFault{3 * 417, 4, E_FAIL, 0, -1});
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_OK);
  EXPECT_EQ(s.bytes, 3 * 417);
  EXPECT_EQ(p.stream.Cursor(), 3);
  Sample next = NewSample();
  EXPECT_EQ(p.stream.FillSample(p.Reader(), next.get()), E_FAIL);
  EXPECT_EQ(p.stream.Cursor(), 3);
  EXPECT_EQ(p.stream.LastReadError().llPosition, 3 * 417);
}

// The source shorter at playback than when it was indexed: the bytes the
// index places within the old length are missing, which is a read error of
// its own; a last frame cut at the source's end, as indexed, ends the
// stream as before.
TEST(FillSample, ASourceCutAfterIndexingIsAReadErrorAndACutLastFrameAnEnd) {
  Player p(StreamBytes().Frames(kFrame, 10));
  CMemorySource* shorter = CMemorySource::Create(StreamBytes().Frames(kFrame, 5).bytes());
  Sample first = NewSample();
  EXPECT_EQ(p.stream.FillSample(shorter, first.get()), S_OK);
  EXPECT_EQ(first->ActualLength(), 5 * 417);
  Sample second = NewSample();
  EXPECT_EQ(p.stream.FillSample(shorter, second.get()), CMpegAudioStream::kSourceShrank);
  EXPECT_EQ(p.stream.LastReadError().llPosition, 5 * 417);
  DropReference(shorter);

  Player q(StreamBytes().Frames(kFrame, 3).Cut(100));
  const Stamp s = q.Fill();
  EXPECT_EQ(s.hr, S_FALSE);
  EXPECT_EQ(s.bytes, 2 * 417);
  EXPECT_EQ(q.stream.LastReadError().hr, S_OK);
}

// The index from one source; at playback the bytes at the fourth frame
// differ: junk, or a free-format header, which has no length or duration.
TEST(FillSample, HeaderWithoutAMeasurableFrameEndsTheStream) {
  const StreamBytes junk = StreamBytes().Frames(kFrame, 3).Junk(417 * 7, 0x20);
  const StreamBytes freeFormat = StreamBytes().Frames(kFrame, 3).Frame(mp3::kFreeFormat, 417).Frames(kFrame, 6);
  for (const StreamBytes* playback : {&junk, &freeFormat}) {
    Player p(StreamBytes().Frames(kFrame, 10));
    CMemorySource* other = CMemorySource::Create(playback->bytes());
    Sample s = NewSample();
    EXPECT_EQ(p.stream.FillSample(other, s.get()), S_FALSE);
    EXPECT_EQ(s->ActualLength(), 3 * 417);
    EXPECT_EQ(s->MediaStop(), T(3));
    EXPECT_EQ(p.stream.Cursor(), 3);
    // The cursor stays: the next fill ends at once, empty.
    Sample next = NewSample();
    EXPECT_EQ(p.stream.FillSample(other, next.get()), S_FALSE);
    EXPECT_EQ(next->ActualLength(), 0);
    DropReference(other);
  }
}

// A frame read that does not deliver the frame: the sample keeps the frames
// before it, and the next fill returns the read's error (a short read of
// bytes within the indexed length: kSourceShrank).
struct FrameReadCase {
  const char* name;
  HRESULT hr;
  LONG bytesCopied;
  HRESULT hrReported;
};
// Cases print by name in test output.
void PrintTo(const FrameReadCase& c, std::ostream* os) { *os << c.name; }

class FrameReadFailure : public ::testing::TestWithParam<FrameReadCase> {};

TEST_P(FrameReadFailure, DeliversTheFramesBeforeItThenItsError) {
  Player p(StreamBytes().Frames(kFrame, 100));
  p.source->AddReadFault(CMemorySource::ReadFault{2 * 417, 417, GetParam().hr, GetParam().bytesCopied, -1});
  const Stamp s = p.Fill();
  EXPECT_EQ(s.hr, S_OK);
  EXPECT_EQ(s.bytes, 2 * 417);
  EXPECT_EQ(s.mediaStop, T(2));
  EXPECT_EQ(p.stream.Cursor(), 2);
  Sample next = NewSample();
  EXPECT_EQ(p.stream.FillSample(p.Reader(), next.get()), GetParam().hrReported);
  EXPECT_EQ(p.stream.Cursor(), 2);
  EXPECT_EQ(p.stream.LastReadError().llPosition, 2 * 417);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameReadFailure,
                         ::testing::Values(FrameReadCase{"SourceEnded", S_FALSE, 100, CMpegAudioStream::kSourceShrank},
                                           FrameReadCase{"Error", E_FAIL, 0, E_FAIL},
                                           FrameReadCase{"ErrorAfterSomeBytes", HRESULT(0x8007001E), 300,
                                                         HRESULT(0x8007001E)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FillSample, FrameLargerThanTheSampleEndsTheStream) {
  // Capacity below one frame: the stream ends at once instead of sending
  // empty samples for ever, and keeps ending on every further call.
  Player p(StreamBytes().Frames(kFrame, 10));
  for (int i = 0; i < 3; ++i) {
    const Stamp s = p.Fill(416);
    EXPECT_EQ(s.hr, S_FALSE);
    EXPECT_EQ(s.bytes, 0);
    EXPECT_EQ(p.stream.Cursor(), 0);
  }
}

TEST(FillSample, OversizedFrameAfterOthersEndsTheNextSample) {
  Player p(StreamBytes().Frames(kFrame, 2).Frames(mp3::kMpeg1_44k_320k, 1).Frames(kFrame, 2));
  const Stamp first = p.Fill(1000);
  EXPECT_EQ(first.hr, S_OK);
  EXPECT_EQ(first.bytes, 834);
  const Stamp second = p.Fill(1000);
  EXPECT_EQ(second.hr, S_FALSE);
  EXPECT_EQ(second.bytes, 0);
  EXPECT_EQ(p.stream.Cursor(), 2);
}

TEST(FillSample, EmptyIndexEndsTheStreamAtOnce) {
  // The first read of the scan fails: accepted, with no entry.
  ParserHarness p(StreamBytes().Frames(kFrame, 2));
  ASSERT_EQ(p.Accept(), S_OK);
  p.source->FailReadAt(0, E_FAIL);
  ASSERT_TRUE(p.stream.EnsureFrameIndex());
  p.source->ClearReadFaults();
  p.stream.PlaceCursorAt(0);
  ASSERT_EQ(p.stream.Cursor(), CFrameIndex::kNoFrame);
  Sample s = NewSample();
  EXPECT_EQ(p.stream.FillSample(p.Reader(), s.get()), S_FALSE);
  EXPECT_EQ(s->ActualLength(), 0);
  EXPECT_EQ(s->MediaStart(), 0);
  EXPECT_EQ(s->MediaStop(), 0);
  EXPECT_TRUE(s->Discontinuity());
}

TEST(FillSample, NullArguments) {
  Player p(StreamBytes().Frames(kFrame, 10));
  Sample s = NewSample();
  EXPECT_EQ(p.stream.FillSample(nullptr, s.get()), E_POINTER);
  EXPECT_EQ(p.stream.FillSample(p.Reader(), nullptr), E_POINTER);
}

TEST(FillSample, TimesCountFramesAtTheIndexedRate) {
  // MPEG-2 frames indexed, then stream facts of MPEG-1: copied by their index
  // length (208 bytes), timed as the index timed them: 576 samples at
  // 22,050 Hz each, whatever the facts or the bit rate say. (The scan no
  // longer takes a frame of another format into the index, so the facts are
  // changed after it.)
  Player p(StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 2));
  p.stream.Info().nSampleRate = 44100;
  p.stream.Info().bLowSamplingFreq = 0;
  const Stamp s = p.Fill();
  EXPECT_EQ(s.bytes, 208 + 208);
  EXPECT_EQ(s.mediaStop, mp3::FramesTime(2, 22050));
  EXPECT_EQ(s.mediaStop, p.stream.GetStreamInfo().rtDuration);
}

TEST(PlaceCursorAt, SetsTheThreeTimesAndTheDiscontinuity) {
  Player p(StreamBytes().Frames(kFrame, 10));
  p.Fill();
  EXPECT_FALSE(p.stream.IsDiscontinuityPending());
  p.stream.PlaceCursorAt(T(1) + 1);
  EXPECT_EQ(p.stream.SegmentStart(), T(1) + 1);
  EXPECT_EQ(p.stream.SampleStart(), T(1) + 1);
  EXPECT_EQ(p.stream.RunningEnd(), T(1) + 1);
  EXPECT_EQ(p.stream.Cursor(), 1);
  EXPECT_TRUE(p.stream.IsDiscontinuityPending());
}

}  // namespace

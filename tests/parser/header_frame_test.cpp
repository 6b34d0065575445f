// The header frame (Xing/Info, VBRI): its facts are read, and it is no
// frame of the stream's: not indexed, not delivered, not timed; met again
// later (a joined file's second part), it is a gap.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"

namespace {

using mp3::StreamBytes;
using mp3::XingFields;
const uint32_t kStereoFrame = mp3::kMpeg1_44k_128k;       // 417 bytes, stereo
const uint32_t kMono = mp3::kMpeg2_22k_64k_Mono;    // 208 bytes
constexpr BOOL kReadWays[] = {FALSE, TRUE};

XingFields LameTag(uint32_t frames, uint32_t bytes) {
  XingFields fields;
  fields.frames = frames;
  fields.bytes = bytes;
  fields.delay = 576;
  fields.padding = 1000;
  fields.trackGain = 0x2E0D;  // track, set automatically, -1.3 dB
  fields.albumGain = 0x4C19;  // album, set automatically, +2.5 dB
  return fields;
}

TEST(HeaderFrame, TheFirstFrameIsFactsNotAudio) {
  const StreamBytes bytes = StreamBytes().Id3v2(20).XingFrame(kStereoFrame, LameTag(10, 11 * 417)).Frames(kStereoFrame, 10);
  for (BOOL block : kReadWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    const StreamInfo& info = h.stream.GetStreamInfo();
    EXPECT_EQ(info.llDataStart, 30 + 417);
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].llPosition, 30 + 417);
    EXPECT_EQ(entries[0].rtEndTime, mp3::FramesTime(1, 44100));
    EXPECT_EQ(info.rtDuration, mp3::FramesTime(10, 44100));
    EXPECT_EQ(h.stream.GapCount(), 0);

    const HeaderFrameFacts& f = h.stream.HeaderFrame();
    EXPECT_EQ(f.kind, HeaderFrameKind::kInfo);
    EXPECT_EQ(f.llPosition, 30);
    EXPECT_EQ(f.lLength, 417);
    EXPECT_TRUE(f.bHasFrames);
    EXPECT_EQ(f.ulFrames, 10u);
    EXPECT_TRUE(f.bHasBytes);
    EXPECT_EQ(f.ulBytes, 11u * 417);
    EXPECT_TRUE(f.bHasToc);
    EXPECT_TRUE(f.bHasLameTag);
    EXPECT_STREQ(f.szEncoder, "LAME3.100");
    EXPECT_EQ(f.lEncoderDelay, 576);
    EXPECT_EQ(f.lEncoderPadding, 1000);
    EXPECT_TRUE(f.bHasTrackGain);
    EXPECT_EQ(f.lTrackGain, -13);
    EXPECT_TRUE(f.bHasAlbumGain);
    EXPECT_EQ(f.lAlbumGain, 25);
    EXPECT_TRUE(f.bTagCrcValid);
    EXPECT_TRUE(h.stream.HeaderFrameFramesAgree());
    EXPECT_TRUE(h.stream.HeaderFrameBytesAgree());
    EXPECT_EQ(h.stream.OriginalSamples(), 10 * 1152 - 576 - 1000);

    // The first sample holds the audio frames alone.
    CMediaSampleDouble* sample = CMediaSampleDouble::Create(8000);
    EXPECT_EQ(h.stream.FillSample(h.Reader(), sample), S_FALSE);
    EXPECT_EQ(sample->ActualLength(), 10 * 417);
    EXPECT_EQ(std::memcmp(sample->Data(), bytes.bytes().data() + 30 + 417, 10 * 417), 0);
    EXPECT_EQ(sample->MediaStop(), info.rtDuration);
    DropReference(sample);
  }
}

// Which first frames are header frames: the word where the side information
// of the frame's own version and mode ends, or "VBRI" at 36; elsewhere it is
// the audio's business.
struct KindCase {
  const char* name;
  StreamBytes bytes;
  HeaderFrameKind kind;
  LONGLONG dataStart;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

StreamBytes WithWordAt(uint32_t header, size_t at, const char* word) {
  StreamBytes b = StreamBytes().Frames(header, 1);
  std::vector<BYTE> bytes = b.bytes();
  std::memcpy(bytes.data() + at, word, 4);
  StreamBytes out;
  for (BYTE x : bytes) out.Bytes({x});
  return out;
}

class HeaderFrameKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(HeaderFrameKinds, TheWordAtItsPlaceMakesTheFrameAHeaderFrame) {
  const KindCase& c = GetParam();
  ParserHarness h(c.bytes);
  ASSERT_TRUE(h.Connect());
  EXPECT_EQ(h.stream.HeaderFrame().kind, c.kind);
  EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, c.dataStart);
  EXPECT_EQ(h.Entries().front().llPosition, c.dataStart);
}

XingFields XingCounting(uint32_t frames) {
  XingFields fields;
  fields.word = "Xing";
  fields.frames = frames;
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFrameKinds,
    ::testing::Values(
        KindCase{"XingMpeg1Stereo", StreamBytes().XingFrame(kStereoFrame, XingCounting(4)).Frames(kStereoFrame, 4), HeaderFrameKind::kXing,
                 417},
        KindCase{"InfoMpeg2Mono", StreamBytes().XingFrame(kMono, XingFields()).Frames(kMono, 4), HeaderFrameKind::kInfo,
                 208},
        KindCase{"Vbri", StreamBytes().VbriFrame(kStereoFrame, 4, 5 * 417).Frames(kStereoFrame, 4), HeaderFrameKind::kVbri, 417},
        // MPEG-1 stereo's place in a mono MPEG-2 frame: audio.
        KindCase{"XingAtAnotherModesPlace", WithWordAt(kMono, 36, "Xing").Frames(kMono, 4), HeaderFrameKind::kNone, 0},
        KindCase{"NoWord", StreamBytes().Frames(kStereoFrame, 5), HeaderFrameKind::kNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderFrame, VbriCounts) {
  ParserHarness h(StreamBytes().VbriFrame(kStereoFrame, 4, 5 * 417).Frames(kStereoFrame, 4));
  ASSERT_TRUE(h.Connect());
  const HeaderFrameFacts& f = h.stream.HeaderFrame();
  EXPECT_EQ(f.ulFrames, 4u);
  EXPECT_EQ(f.ulBytes, 5u * 417);
  EXPECT_TRUE(f.bHasToc);
  EXPECT_FALSE(f.bHasLameTag);
  EXPECT_TRUE(h.stream.HeaderFrameFramesAgree());
  EXPECT_TRUE(h.stream.HeaderFrameBytesAgree());
  EXPECT_EQ(h.stream.OriginalSamples(), -1);  // no delay or padding to take off
}

// What the tag says and the index finds apart: the facts are kept as
// written, the disagreement shown, and no original length is claimed.
TEST(HeaderFrame, CountsThatDisagreeAndABadCrc) {
  XingFields fields = LameTag(12, 11 * 417);
  fields.goodCrc = false;
  ParserHarness h(StreamBytes().XingFrame(kStereoFrame, fields).Frames(kStereoFrame, 10).Junk(100, 0x20));
  ASSERT_TRUE(h.Connect());
  const HeaderFrameFacts& f = h.stream.HeaderFrame();
  EXPECT_EQ(f.ulFrames, 12u);
  EXPECT_FALSE(f.bTagCrcValid);
  EXPECT_EQ(f.lEncoderDelay, 576);
  EXPECT_FALSE(h.stream.HeaderFrameFramesAgree());
  EXPECT_TRUE(h.stream.HeaderFrameBytesAgree());  // the junk after the frames is none of theirs
  EXPECT_EQ(h.stream.OriginalSamples(), -1);
}

TEST(HeaderFrame, WithoutTheLameExtension) {
  XingFields fields = LameTag(10, 11 * 417);
  fields.lame = false;
  ParserHarness h(StreamBytes().XingFrame(kStereoFrame, fields).Frames(kStereoFrame, 10));
  ASSERT_TRUE(h.Connect());
  EXPECT_EQ(h.stream.HeaderFrame().kind, HeaderFrameKind::kInfo);
  EXPECT_FALSE(h.stream.HeaderFrame().bHasLameTag);
  EXPECT_TRUE(h.stream.HeaderFrameFramesAgree());
  EXPECT_EQ(h.stream.OriginalSamples(), -1);
}

// Two gapless tracks joined with cat: the second track's Info frame follows
// the first's last frame. It is a gap: not indexed, no time, and the sample
// after it is a discontinuity, as at any gap.
TEST(HeaderFrame, ASecondHeaderFrameIsAGap) {
  const StreamBytes bytes = StreamBytes()
                                .XingFrame(kStereoFrame, LameTag(6, 7 * 417))
                                .Frames(kStereoFrame, 6)
                                .XingFrame(kStereoFrame, LameTag(5, 6 * 417))
                                .Frames(kStereoFrame, 5);
  for (BOOL block : kReadWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), 11u);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].llPosition, LONGLONG(417 * (i < 6 ? i + 1 : i + 2))) << i;
      EXPECT_EQ(entries[i].rtEndTime, mp3::FramesTime(LONGLONG(i) + 1, 44100)) << i;
    }
    ASSERT_EQ(h.stream.GapCount(), 1);
    EXPECT_EQ(h.stream.Gaps()[0].llPosition, 7 * 417);
    EXPECT_EQ(h.stream.Gaps()[0].llBytes, 417);
    // The first track's header frame stays the stream's.
    EXPECT_EQ(h.stream.HeaderFrame().ulFrames, 6u);
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, mp3::FramesTime(11, 44100));

    CMediaSampleDouble* first = CMediaSampleDouble::Create(8000);
    EXPECT_EQ(h.stream.FillSample(h.Reader(), first), S_OK);
    EXPECT_EQ(first->ActualLength(), 6 * 417);
    CMediaSampleDouble* second = CMediaSampleDouble::Create(8000);
    EXPECT_EQ(h.stream.FillSample(h.Reader(), second), S_FALSE);
    EXPECT_EQ(second->ActualLength(), 5 * 417);
    EXPECT_EQ(std::memcmp(second->Data(), bytes.bytes().data() + 8 * 417, 5 * 417), 0);
    EXPECT_TRUE(second->Discontinuity());
    EXPECT_EQ(second->MediaStart(), mp3::FramesTime(6, 44100));
    EXPECT_EQ(second->MediaStop(), mp3::FramesTime(11, 44100));
    DropReference(first);
    DropReference(second);
  }
}

// A header frame a byte short or long: the frames do not follow it where
// its length says, so the probe does not take it for the stream's first
// frame; it is bytes before the first frame, and its facts are not read.
TEST(HeaderFrame, OneTheFramesDoNotFollowIsNone) {
  for (int delta : {-1, 1, 2}) {
    SCOPED_TRACE(delta);
    std::vector<BYTE> bytes = StreamBytes().XingFrame(kStereoFrame, LameTag(4, 5 * 417)).Frames(kStereoFrame, 4).bytes();
    if (delta < 0)
      bytes.erase(bytes.begin() + 400);
    else
      bytes.insert(bytes.begin() + 400, size_t(delta), BYTE(0));
    ParserHarness h(CMemorySource::Create(bytes));
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(h.stream.HeaderFrame().kind, HeaderFrameKind::kNone);
    EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 417 + delta);
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].llPosition, 417 + delta);
    EXPECT_EQ(h.stream.GapCount(), 0);
  }
}

// The second track's header frame one byte early (the first track's last
// frame a byte short): the resync finds it, the frame before it is widened
// to meet it as it would be to meet an audio frame, and the gap is the
// header frame's bytes.
TEST(HeaderFrame, ALaterOneFoundByTheResync) {
  const StreamBytes bytes = StreamBytes()
                                .Frames(kStereoFrame, 5)
                                .Frame(kStereoFrame, 416)
                                .XingFrame(kStereoFrame, LameTag(5, 6 * 417))
                                .Frames(kStereoFrame, 5);
  for (BOOL block : kReadWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[5].lLength, 416);
    ASSERT_EQ(h.stream.GapCount(), 1);
    EXPECT_EQ(h.stream.Gaps()[0].llPosition, 6 * 417 - 1);
    EXPECT_EQ(h.stream.Gaps()[0].llBytes, 417);
    EXPECT_EQ(entries[6].llPosition, 7 * 417 - 1);
    EXPECT_EQ(entries[10].rtEndTime, mp3::FramesTime(11, 44100));
  }
}

// A stream that is a header frame and nothing else has no audio.
TEST(HeaderFrame, AloneItLeavesAnEmptyIndex) {
  ParserHarness h(StreamBytes().XingFrame(kStereoFrame, LameTag(0, 417)));
  ASSERT_TRUE(h.Connect());
  EXPECT_EQ(h.stream.HeaderFrame().kind, HeaderFrameKind::kInfo);
  EXPECT_TRUE(h.stream.Index().Empty());
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, 0);
  EXPECT_TRUE(h.stream.HeaderFrameFramesAgree());
  EXPECT_TRUE(h.stream.HeaderFrameBytesAgree());
}

}  // namespace

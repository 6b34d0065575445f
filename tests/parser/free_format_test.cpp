// Free-format streams (bit-rate index 0): the probe finds the frame size from
// the distance between the first headers, the scan and sample assembly
// measure every frame of the stream by it, and a free-format header whose
// size no second header confirms is passed over like junk.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "parser/free_format.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/positional_reader.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFree = mp3::kFreeFormat;  // MPEG-1, 44.1 kHz, stereo
const uint32_t kFreePadded = 0xFFFB0264;
constexpr BOOL kBothWays[] = {FALSE, TRUE};

// The end time of a run of this many frames: each holds 1152 samples at
// 44.1 kHz, padded or not.
REFERENCE_TIME FramesEnd(long long frames) { return mp3::FramesTime(frames, 44100); }

TEST(FreeFormat, FramesAreMeasuredByTheDistanceBetweenHeaders) {
  const StreamBytes bytes = StreamBytes()
                                .Id3v2(20)
                                .Frame(kFree, 300)
                                .Frame(kFreePadded, 301)
                                .Frame(kFree, 300)
                                .Frame(kFreePadded, 301)
                                .Frame(kFree, 300)
                                .Id3v1();
  for (BOOL block : kBothWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    EXPECT_EQ(h.stream.FreeFormatSize(), 300);
    EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 30);
    ASSERT_TRUE(h.stream.EnsureFrameIndex());
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), 5u);
    const LONG lengths[] = {300, 301, 300, 301, 300};
    long long position = 30;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].llPosition, position) << i;
      EXPECT_EQ(entries[i].lLength, lengths[i]) << i;
      position += lengths[i];
      EXPECT_EQ(entries[i].rtEndTime, FramesEnd(LONGLONG(i) + 1)) << i;
    }
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, entries.back().rtEndTime);
    EXPECT_EQ(h.stream.LastIndexStop().stop, IndexStop::kResyncGaveUp);  // at the ID3v1 block
  }
}

TEST(FreeFormat, BitRateFollowsFromTheFrameSize) {
  // 417 bytes a frame at 44.1 kHz is 127.7 kbit/s; 208 at 22.05 kHz lsf 64.
  EXPECT_NEAR(FreeFormatBitRate(417, 44100, 0), 417 * 44100 / 144000.0, 1e-9);
  EXPECT_NEAR(FreeFormatBitRate(208, 22050, 1), 63.7, 0.1);
  LONG length = 0;
  double seconds = 0;
  ASSERT_TRUE(MeasureFreeFormatFrame(300, 44100, 0, 1, &length, &seconds));
  EXPECT_EQ(length, 301);
  EXPECT_NEAR(seconds, 1152.0 / 44100.0 * 301.0 / 300.0, 1e-12);
  EXPECT_FALSE(MeasureFreeFormatFrame(0, 44100, 0, 0, &length, &seconds));
  EXPECT_FALSE(MeasureFreeFormatFrame(300, 0, 0, 0, &length, &seconds));
}

TEST(FreeFormat, AHeaderLikeWordInTheFirstFrameIsNotTakenForTheNext) {
  // A free-format word 100 bytes in, with no header where its frame would
  // end: the size is the distance to the real second header.
  const StreamBytes bytes =
      StreamBytes().Header(kFree).Junk(96, 0).Header(kFree).Junk(196, 0).Frame(kFree, 300).Frame(kFree, 300);
  for (BOOL block : kBothWays) {
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    EXPECT_EQ(h.stream.FreeFormatSize(), 300);
    ASSERT_TRUE(h.stream.EnsureFrameIndex());
    EXPECT_EQ(h.Entries().size(), 3u);
  }
}

// A free-format header whose size no later header confirms is junk like any
// unconfirmed candidate: the search goes on behind it.
struct UnconfirmedCase {
  const char* name;
  StreamBytes bytes;
  LONGLONG llDataStart;  // -1: refused, the source ends first
  LONG nSampleRate;
};
void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class FreeFormatUnconfirmed : public ::testing::TestWithParam<UnconfirmedCase> {};

TEST_P(FreeFormatUnconfirmed, IsPassedOverAndTheSearchGoesOn) {
  for (BOOL block : kBothWays) {
    ParserHarness h(GetParam().bytes);
    h.stream.UseBlockReads(block);
    const bool bAccepted = GetParam().llDataStart >= 0;
    ASSERT_EQ(h.Accept(), bAccepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
    if (!bAccepted) {
      EXPECT_EQ(h.stream.LastProbe().verdict, ProbeVerdict::kSourceEnded);
      continue;
    }
    EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, GetParam().llDataStart);
    EXPECT_EQ(h.stream.GetStreamInfo().nSampleRate, GetParam().nSampleRate);
  }
}

// A frame of the lowest table rate at 44.1 kHz: 32 kbit/s, 104 bytes.
const LONG kLowestAt44k = 32 * 144000 / 44100;

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeFormatUnconfirmed,
    ::testing::Values(UnconfirmedCase{"OneFrame", StreamBytes().Junk(10, 0).Frame(kFree, 300), -1, 0},
                      UnconfirmedCase{"JunkAfter", StreamBytes().Junk(10, 0).Frame(kFree, 300).Junk(9000, 0x20), -1, 0},
                      // Headers of another stream follow: MPEG-2 free format,
                      // and a table bit rate (a lone free-format header before
                      // a normal stream).
                      UnconfirmedCase{"OtherVersion",
                                      StreamBytes().Junk(10, 0).Frame(kFree, 300).Frame(0xFFF30064, 300).Frame(
                                          0xFFF30064, 300),
                                      310, 22050},
                      UnconfirmedCase{"TableBitRate",
                                      StreamBytes().Junk(10, 0).Frame(kFree, 300).Frames(mp3::kMpeg1_44k_128k, 4),
                                      310, 44100},
                      // Frames smaller than the table's lowest rate only cost
                      // index entries: never taken, nor by a multiple of their size.
                      UnconfirmedCase{"BelowTheLowestTableRate",
                                      [] {
                                        StreamBytes b;
                                        for (int i = 0; i < 200; ++i) b.Frame(kFree, 39);
                                        return b;
                                      }(),
                                      -1, 0},
                      UnconfirmedCase{"AtTheLowestTableRate",
                                      StreamBytes().Frame(kFree, kLowestAt44k).Frame(kFree, kLowestAt44k).Frame(
                                          kFree, kLowestAt44k),
                                      0, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeFormat, SamplesHoldTheFramesWithTheirTimes) {
  ParserHarness h(StreamBytes().Frame(kFree, 300).Frame(kFreePadded, 301).Frame(kFree, 300));
  ASSERT_TRUE(h.Connect());
  for (BOOL block : kBothWays) {
    h.stream.UseBlockReads(block);
    h.stream.PlaceCursorAt(0);
    CMediaSampleDouble* sample = CMediaSampleDouble::Create(8000);
    EXPECT_EQ(h.stream.FillSample(h.Reader(), sample), S_FALSE);
    EXPECT_EQ(sample->ActualLength(), 901);
    EXPECT_EQ(sample->MediaStop(), h.stream.GetStreamInfo().rtDuration);
    EXPECT_EQ(sample->MediaStop(), FramesEnd(3));
    DropReference(sample);
  }
}

// The first header no longer holds when the scan reads it: the resync's
// reading one byte before position 0 is no read, and no read failed.
TEST(FreeFormat, ResyncAtTheStartReadsNoNegativePosition) {
  const StreamBytes bytes = StreamBytes().Frames(mp3::kMpeg1_44k_128k, 3);
  CPositionalReader reader(bytes.bytes(), LONGLONG(bytes.size()));
  CMpegAudioStream stream(&reader);
  const AM_MEDIA_TYPE mt = StreamType();
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  reader.Change(1, 0x00);
  ASSERT_EQ(stream.BuildFrameIndex(), S_OK);
  EXPECT_TRUE(stream.Index().Empty());
  EXPECT_EQ(stream.LastIndexStop().stop, IndexStop::kResyncGaveUp);
  EXPECT_GE(stream.LastIndexStop().llPosition, 0);
}

// A free-format stream past damage. Frames of the stream are 300 bytes,
// every third one padded to 301; a case is parts of such frames with
// something between them, and says which frames the index must hold.
struct FreeLayout {
  StreamBytes bytes;
  std::vector<std::pair<LONGLONG, LONG>> frames;  // position, length
  std::vector<std::pair<LONGLONG, LONGLONG>> gaps;
  FreeLayout& Part(int count) {
    for (int i = 0; i < count; ++i) {
      const bool padded = i % 3 == 2;
      frames.emplace_back(LONGLONG(bytes.size()), padded ? 301 : 300);
      bytes.Frame(padded ? kFreePadded : kFree, padded ? 301 : 300);
    }
    return *this;
  }
  // Bytes between parts that the index must step over as one gap.
  FreeLayout& Between(const StreamBytes& between) {
    gaps.emplace_back(LONGLONG(bytes.size()), LONGLONG(between.size()));
    for (BYTE b : between.bytes()) bytes.Bytes({b});
    return *this;
  }
  // Bytes after the frames that the index must not take.
  FreeLayout& Tail(const StreamBytes& tail) {
    for (BYTE b : tail.bytes()) bytes.Bytes({b});
    return *this;
  }
};

struct FreeGapCase {
  const char* name;
  FreeLayout layout;
  IndexStop stop;
};
void PrintTo(const FreeGapCase& c, std::ostream* os) { *os << c.name; }

class FreeFormatGaps : public ::testing::TestWithParam<FreeGapCase> {};

TEST_P(FreeFormatGaps, FramesFoundAndGapsRecorded) {
  const FreeGapCase& c = GetParam();
  for (BOOL block : kBothWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(c.layout.bytes);
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    ASSERT_EQ(h.stream.FreeFormatSize(), 300);
    ASSERT_TRUE(h.stream.EnsureFrameIndex());
    const auto entries = h.Entries();
    ASSERT_EQ(entries.size(), c.layout.frames.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].llPosition, c.layout.frames[i].first) << i;
      EXPECT_EQ(entries[i].lLength, c.layout.frames[i].second) << i;
      // A gap takes no time: each end is that of the frames so far.
      EXPECT_EQ(entries[i].rtEndTime, FramesEnd(LONGLONG(i) + 1)) << i;
    }
    std::vector<std::pair<LONGLONG, LONGLONG>> gaps;
    for (LONG i = 0; i < h.stream.GapCount(); ++i)
      gaps.emplace_back(h.stream.Gaps()[i].llPosition, h.stream.Gaps()[i].llBytes);
    EXPECT_EQ(gaps, c.layout.gaps);
    EXPECT_EQ(h.stream.LastIndexStop().stop, c.stop);
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, entries.back().rtEndTime);
  }
}

StreamBytes Zeros(size_t count) { return StreamBytes().Junk(count, 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeFormatGaps,
    ::testing::Values(
        FreeGapCase{"BlockOfZeros", FreeLayout().Part(20).Between(Zeros(1000)).Part(20), IndexStop::kReadEnded},
        // Two free-format files of the same size joined with cat.
        FreeGapCase{"TwoFilesJoined", FreeLayout().Part(20).Between(StreamBytes().Id3v1().Id3v2(200)).Part(20),
                    IndexStop::kReadEnded},
        // A part of another format: MPEG-2 22.05 kHz mono, table bit rate.
        FreeGapCase{"OtherFormatBetween",
                    FreeLayout().Part(20).Between(StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 30)).Part(20),
                    IndexStop::kReadEnded},
        // The 21st frame's header is hit: that frame alone is lost.
        FreeGapCase{"DamageOverOneHeader",
                    FreeLayout().Part(20).Between(StreamBytes().Junk(4, 0x55).Junk(296, 0)).Part(20),
                    IndexStop::kReadEnded},
        // Header-like junk: the stream's own free-format header every 250
        // bytes, which the stream's size never confirms.
        FreeGapCase{"HeaderLikeJunk",
                    FreeLayout().Part(20).Between(StreamBytes()
                                                      .Junk(50, 0x5A)
                                                      .Header(kFree)
                                                      .Junk(246, 0x5A)
                                                      .Header(kFree)
                                                      .Junk(246, 0x5A)
                                                      .Header(kFree)
                                                      .Junk(246, 0x5A))
                        .Part(20),
                    IndexStop::kReadEnded},
        // Two frames of the stream after the damage confirm nothing: the
        // index ends where the resync gave up, with no gap.
        FreeGapCase{"TwoFramesAfterDamage",
                    FreeLayout().Part(20).Tail(StreamBytes().Junk(500, 0).Frame(kFree, 300).Frame(kFree, 300)),
                    IndexStop::kResyncGaveUp}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples of a free-format stream stop at a gap, and the first one after
// it is a discontinuity: with 8,000 bytes a sample, 26 frames fit (a third
// of them padded), so 30 frames go out as 26 and 4, on both sides.
TEST(FreeFormatGaps, SamplesStopAtTheGapAndFlagTheNext) {
  const FreeLayout layout = FreeLayout().Part(30).Between(Zeros(1000)).Part(30);
  const LONG counts[] = {26, 4, 26, 4};
  const size_t first[] = {0, 26, 30, 56};
  const BOOL discontinuity[] = {TRUE, FALSE, TRUE, FALSE};
  for (BOOL block : kBothWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(layout.bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    ASSERT_EQ(h.stream.GapCount(), 1);
    REFERENCE_TIME previousStop = 0;
    long long covered = 0;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      CMediaSampleDouble* sample = CMediaSampleDouble::Create(8000);
      const HRESULT hr = h.stream.FillSample(h.Reader(), sample);
      EXPECT_EQ(hr, i == 3 ? S_FALSE : S_OK);
      const LONGLONG from = layout.frames[first[i]].first;
      LONG bytes = 0;
      for (LONG k = 0; k < counts[i]; ++k) bytes += layout.frames[first[i] + size_t(k)].second;
      covered += counts[i];
      ASSERT_EQ(sample->ActualLength(), bytes);
      EXPECT_EQ(std::vector<BYTE>(sample->Data(), sample->Data() + bytes),
                std::vector<BYTE>(layout.bytes.bytes().begin() + from, layout.bytes.bytes().begin() + from + bytes));
      EXPECT_EQ(sample->Discontinuity(), discontinuity[i]);
      if (i > 0) {
        EXPECT_EQ(sample->MediaStart(), previousStop);
      }
      EXPECT_EQ(sample->MediaStop(), FramesEnd(covered));
      previousStop = sample->MediaStop();
      DropReference(sample);
    }
  }
}

}  // namespace

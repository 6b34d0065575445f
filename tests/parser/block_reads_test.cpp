// The block reads against the reads one at a time, on the same sources and
// the same faults: the same verdict and facts, the same index entry by
// entry, the same samples byte for byte with their times, flags and
// results. Named cases for what each path must meet, then a sweep of
// streams put together at random.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "tests/parser/parser_harness.h"
#include "tests/support/block_read_comparison.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using Fault = CPositionalReader::FaultyRange;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;

struct Case {
  const char* name;
  StreamBytes bytes;
  LONGLONG llLengthChange;          // Length gives the size plus this
  std::vector<Fault> faults;
  std::vector<Fault> laterFaults;
  LONG lCapacity;
  REFERENCE_TIME rtRestart;
  std::vector<std::pair<LONGLONG, BYTE>> laterChanges = {};
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

BlockReadCase Make(const Case& c) {
  return BlockReadCase{c.bytes.bytes(), LONGLONG(c.bytes.size()) + c.llLengthChange, c.faults,
                       c.laterFaults, c.laterChanges, c.lCapacity, c.rtRestart, 50000000};
}

// More than one window of frames: 200 frames are 83,400 bytes.
StreamBytes Long() { return StreamBytes().Id3v2(300).Frames(kFrame, 200).Id3v1(); }

// A free-format stream of 300-byte frames, every third one padded (301
// bytes): 200 frames from byte 10, past the end of the first window.
const uint32_t kFree = mp3::kFreeFormat;
const uint32_t kFreePadded = 0xFFFB0264;
StreamBytes FreeFormatLong() {
  StreamBytes bytes = StreamBytes().Junk(10, 0);
  for (int i = 0; i < 200; ++i) bytes.Frame(i % 3 == 1 ? kFreePadded : kFree, i % 3 == 1 ? 301 : 300);
  return bytes.Id3v1();
}
// The same frames in two parts of 100 with 1,000 zeros between.
StreamBytes FreeFormatWithAGap() {
  StreamBytes bytes = StreamBytes().Junk(10, 0);
  for (int part = 0; part < 2; ++part) {
    if (part == 1) bytes.Junk(1000, 0);
    for (int i = 0; i < 100; ++i) bytes.Frame(i % 3 == 1 ? kFreePadded : kFree, i % 3 == 1 ? 301 : 300);
  }
  return bytes;
}
// Where free-format frame i of FreeFormatLong begins.
LONGLONG FreeFrameAt(int i) { return 10 + 300LL * i + i / 3 + (i % 3 == 2 ? 1 : 0); }

class BlockReads : public ::testing::TestWithParam<Case> {};

TEST_P(BlockReads, GiveWhatReadsOneAtATimeGive) {
  BlockReadReads reads;
  EXPECT_EQ(CompareBlockReads(Make(GetParam()), &reads), "");
  // A block read that fails is one read more than the reads it falls back to.
  if (GetParam().faults.empty() && GetParam().laterFaults.empty()) {
    EXPECT_LE(reads.blockReads, reads.singleReads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockReads,
    ::testing::Values(
        Case{"Clean", Long(), 0, {}, {}, 8000, 0},
        Case{"SmallSamples", Long(), 0, {}, {}, 1000, 0},
        Case{"OneFrameSamples", Long(), 0, {}, {}, 417, 0},
        Case{"FramesLargerThanSamples", Long(), 0, {}, {}, 416, 0},
        Case{"CapacityOfOne", Long(), 0, {}, {}, 1, 0},
        Case{"RestartInTheMiddle", Long(), 0, {}, {}, 8000, 25000000},
        Case{"RestartBeyondTheEnd", Long(), 0, {}, {}, 8000, INT64_MAX},
        Case{"RestartBeforeTheStart", Long(), 0, {}, {}, 8000, INT64_MIN},
        Case{"LastFrameCut", StreamBytes().Frames(kFrame, 200).Cut(10), 0, {}, {}, 8000, 0},
        Case{"StrayBytesAtTheEnd", StreamBytes().Frames(kFrame, 200).Junk(3, 0xFF), 0, {}, {}, 8000, 0},
        Case{"ResyncGaps", StreamBytes().Frames(kFrame, 150).Junk(2, 0).Frames(kFrame, 3).Frame(kFrame, 416)
                               .Frames(mp3::kMpeg1_44k_128k_Padded, 40), 0, {}, {}, 8000, 0},
        Case{"GapTooWideForTheResync", StreamBytes().Frames(kFrame, 170).Junk(3, 0).Frames(kFrame, 20), 0, {}, {},
             8000, 0},
        // Gaps in the index: samples end at each, the next one flagged. With
        // 8,000 bytes a sample, 19 frames fill one with 77 bytes to spare, so
        // the sample before each gap of GapAfterAFullSample ends with room
        // for the next header: that header lies past the gap and is not read.
        Case{"JoinedFiles", StreamBytes().Frames(kFrame, 100).Id3v1().Id3v2(200).Frames(kFrame, 100), 0, {}, {}, 8000,
             0},
        Case{"GapAfterAFullSample", StreamBytes().Frames(kFrame, 19).Junk(1000, 0).Frames(kFrame, 19).Junk(7, 0)
                                        .Frames(kFrame, 38), 0, {}, {}, 8000, 0},
        Case{"GapsRestartPastOne", StreamBytes().Frames(kFrame, 19).Junk(1000, 0).Frames(kFrame, 100), 0, {}, {}, 8000,
             8000000},
        Case{"GapsOneFrameSamples", StreamBytes().Frames(kFrame, 19).Junk(1000, 0).Frames(kFrame, 19), 0, {}, {}, 417,
             0},
        Case{"FreeFormatWithAGap", FreeFormatWithAGap(), 0, {}, {}, 1000, 0},
        Case{"FreeFormatWithAGapFullSamples", FreeFormatWithAGap(), 0, {}, {}, 8000, 0},
        Case{"ResyncAcrossTheWindowEdge", StreamBytes().Frames(kFrame, 157).Junk(1, 0).Frames(kFrame, 40), 0, {}, {},
             8000, 0},
        Case{"MixedVersions", StreamBytes().Frames(kFrame, 100).Frames(mp3::kMpeg2_22k_64k_Mono, 60)
                                  .Frames(mp3::kMpeg1_44k_320k, 50), 0, {}, {}, 8000, 0},
        Case{"InvalidHeaderInsideASample", StreamBytes().Frames(kFrame, 10).Frame(mp3::kFreeFormat, 417)
                                               .Frames(kFrame, 10), 0, {}, {}, 8000, 0},
        Case{"HeaderFarIntoTheSearch", StreamBytes().Junk(65535, 0x20).Frames(kFrame, 5), 0, {}, {}, 8000, 0},
        Case{"JunkOnly", StreamBytes().Junk(65536, 0x20), 0, {}, {}, 8000, 0},
        Case{"JunkThenStartCode", StreamBytes().Junk(70000, 0x20).Bytes({0, 0, 1, 0xBA}), 0, {}, {}, 8000, 0},
        Case{"TagLargerThanTheSource", StreamBytes().Id3v2(100000).Cut(99000), 0, {}, {}, 8000, 0},
        Case{"LengthSaysLess", Long(), -40000, {}, {}, 8000, 0},
        Case{"LengthSaysMore", Long(), 40000, {}, {}, 8000, 0},
        Case{"LengthSaysNothing", Long(), -LONGLONG(Long().size()), {}, {}, 8000, 0},
        Case{"ErrorInTheSearch", StreamBytes().Junk(5000, 0).Frames(kFrame, 20), 0, {{2000, 2001, E_FAIL}}, {}, 8000,
             0},
        Case{"ErrorOnTheFirstHeader", StreamBytes().Junk(5000, 0).Frames(kFrame, 20), 0, {{5001, 5002, E_FAIL}}, {},
             8000, 0},
        Case{"SourceStopsInTheSearch", StreamBytes().Junk(5000, 0).Frames(kFrame, 20), 0, {{3000, 3001, S_FALSE}}, {},
             8000, 0},
        Case{"ErrorInTheScan", Long(), 0, {{40000, 40001, E_FAIL}}, {}, 8000, 0},
        Case{"ErrorInTheSecondWindow", Long(), 0, {{70000, 70001, E_FAIL}}, {}, 8000, 0},
        Case{"ErrorOnTheTrailer", Long(), 0, {{LONGLONG(Long().size()) - 1, LONGLONG(Long().size()), E_FAIL}}, {},
             8000, 0},
        Case{"ErrorInAFrameBody", Long(), 0, {}, {{10000, 10001, E_FAIL}}, 8000, 0},
        Case{"ErrorOnAHeader", Long(), 0, {}, {{310 + 417 * 30, 310 + 417 * 30 + 1, E_FAIL}}, 8000, 0},
        Case{"SourceStopsInAFrame", Long(), 0, {}, {{20000, 90000, S_FALSE}}, 8000, 0},
        // The header the run's read brings for the next sample, unreadable or
        // cut away after indexing: a read error on both paths.
        Case{"ErrorOnTheHeaderAfterARun", Long(), 0, {}, {{310 + 417 * 19, 310 + 417 * 19 + 1, E_FAIL}}, 8000, 0},
        Case{"SourceStopsAtTheHeaderAfterARun", Long(), 0, {}, {{310 + 417 * 19, 90000, S_FALSE}}, 8000, 0},
        Case{"ErrorsEverywhereLater", Long(), 0, {}, {{0, INT64_MAX, E_FAIL}}, 8000, 0},
        // Headers that no longer hold once the stream is indexed: the sample
        // ends at the first of them, whichever way it was read.
        Case{"HeaderChangedInsideASample", Long(), 0, {}, {}, 8000, 0, {{310 + 417 * 5, 0}}},
        Case{"HeaderChangedToFreeFormat", Long(), 0, {}, {}, 8000, 0, {{310 + 417 * 40 + 2, 0x04}}},
        Case{"FirstHeaderChanged", Long(), 0, {}, {}, 8000, 0, {{310 + 1, 0x00}}},
        // Free format: frames measured by the stream's size, and the header
        // that opens the next sample read with the run.
        Case{"FreeFormat", FreeFormatLong(), 0, {}, {}, 8000, 0},
        Case{"FreeFormatSamplesOfThreeFrames", FreeFormatLong(), 0, {}, {}, 1000, 0},
        Case{"FreeFormatOneFrameSamples", FreeFormatLong(), 0, {}, {}, 301, 0},
        Case{"FreeFormatRestartInTheMiddle", FreeFormatLong(), 0, {}, {}, 1000, 15000000},
        Case{"FreeFormatErrorOnAHeader", FreeFormatLong(), 0, {}, {{FreeFrameAt(30), FreeFrameAt(30) + 1, E_FAIL}},
             1000, 0},
        // The header that opens a sample turns into a free-format header of
        // another stream (MPEG-2), or names a table bit rate.
        Case{"FreeFormatHeaderOfAnotherStream", FreeFormatLong(), 0, {}, {}, 1000, 0, {{FreeFrameAt(30) + 1, 0xF3}}},
        Case{"FreeFormatHeaderChangedToATableRate", FreeFormatLong(), 0, {}, {}, 1000, 0,
             {{FreeFrameAt(30) + 2, 0x90}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the block reads are for: a handful of reads where one per position
// was made, and at most two a sample.
TEST(BlockReadCounts, OneWindowForAllJunkAndTwoReadsASample) {
  BlockReadReads junk;
  ASSERT_EQ(CompareBlockReads(Make(Case{"", StreamBytes().Junk(65536, 0x20), 0, {}, {}, 8000, 0}), &junk), "");
  EXPECT_EQ(junk.singleReads, 4 + 65534);
  EXPECT_EQ(junk.blockReads, 4 + 2);  // four single bytes, the window, the last position

  // 2,000 frames in 106 samples of 19 frames; three runs of them.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 2000);
  BlockReadReads play;
  ASSERT_EQ(CompareBlockReads(BlockReadCase{bytes.bytes(), LONGLONG(bytes.size()), {}, {}, {}, 8000, 0, 0}, &play),
            "");
  ASSERT_GT(play.samples, 0);
  const int connecting = 4 + 1 + 1 + 13 + 1;  // bytes, search window, trailer, scan windows, the end
  EXPECT_LE(play.blockReads - connecting, 2 * play.samples);
  EXPECT_GE(play.singleReads, 2 * 2000 * 2);
}

// The reads of one sample: the frames that fit and the next frame's header
// in one read. When that read fails, the sample is read again a header and
// a frame at a time from its first frame, and ends at the fault.
TEST(BlockReadCounts, ASampleIsOneRunAndOneHeaderAndFallsBackFrameByFrame) {
  struct Expected {
    LONGLONG llPosition;
    LONG lLength;
    HRESULT hr;
  };
  for (bool bFault : {false, true}) {
    SCOPED_TRACE(bFault ? "a header that cannot be read" : "clean");
    ParserHarness h(StreamBytes().Frames(kFrame, 100));
    ASSERT_TRUE(h.Connect());
    if (bFault) h.source->FailReadAt(417 * 5, E_FAIL);
    h.source->ClearReads();
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(8000);
    const HRESULT hr = h.stream.FillSample(h.Reader(), pSample);
    std::vector<Expected> expected;
    if (!bFault) {
      expected = {{0, 19 * 417 + 4, S_OK}};
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(pSample->ActualLength(), 19 * 417);
    } else {
      expected.push_back({0, 19 * 417 + 4, E_FAIL});
      for (LONGLONG f = 0; f < 5; ++f) {
        expected.push_back({417 * f, 4, S_OK});
        expected.push_back({417 * f, 417, S_OK});
      }
      expected.push_back({417 * 5, 4, E_FAIL});
      EXPECT_EQ(hr, S_OK);  // the frames before the fault; the next fill meets it
      EXPECT_EQ(pSample->ActualLength(), 5 * 417);
    }
    DropReference(pSample);
    const auto reads = h.source->Reads();
    ASSERT_EQ(reads.size(), expected.size());
    for (size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].llPosition, expected[i].llPosition) << i;
      EXPECT_EQ(reads[i].lLength, expected[i].lLength) << i;
      EXPECT_EQ(reads[i].hr, expected[i].hr) << i;
    }
  }
}

// A sample that ends at a gap is one read of its frames alone: the header
// after the run would lie in the gap, so none is read with it, and the
// sample after the gap begins there, flagged, at the frame after it.
TEST(BlockReadCounts, ASampleEndingAtAGapReadsNoHeaderAcrossIt) {
  // 19 frames fill 7,923 of 8,000 bytes; 1,000 zeros; 19 frames more.
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19).Junk(1000, 0).Frames(kFrame, 19).Frames(kFrame, 1);
  ParserHarness h(bytes);
  ASSERT_TRUE(h.Connect());
  ASSERT_EQ(h.stream.GapCount(), 1);
  h.source->ClearReads();
  struct Expected {
    LONGLONG llPosition;
    LONG lLength;
    LONG lActual;
    BOOL bDiscontinuity;
    HRESULT hr;
  };
  const Expected expected[] = {
      {0, 19 * 417, 19 * 417, TRUE, S_OK},                       // ends at the gap: no header read past it
      {19 * 417 + 1000, 19 * 417 + 4, 19 * 417, TRUE, S_OK},     // after the gap; the next header comes along
      {38 * 417 + 1000, 417, 417, FALSE, S_FALSE},                // the last frame
  };
  for (const Expected& e : expected) {
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(8000);
    EXPECT_EQ(h.stream.FillSample(h.Reader(), pSample), e.hr);
    EXPECT_EQ(pSample->ActualLength(), e.lActual);
    EXPECT_EQ(pSample->Discontinuity(), e.bDiscontinuity);
    if (pSample->ActualLength() > 0) {
      EXPECT_EQ(std::vector<BYTE>(pSample->Data(), pSample->Data() + e.lActual),
                std::vector<BYTE>(bytes.bytes().begin() + e.llPosition,
                                  bytes.bytes().begin() + e.llPosition + e.lActual));
    }
    DropReference(pSample);
  }
  const auto reads = h.source->Reads();
  ASSERT_EQ(reads.size(), 3u);
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].llPosition, expected[i].llPosition) << i;
    EXPECT_EQ(reads[i].lLength, expected[i].lLength) << i;
    EXPECT_EQ(reads[i].hr, S_OK) << i;
  }
}

// A free-format frame's length is the stream's size and its padding, never
// a table's: the samples of three frames (901 bytes in 1,000) each take one
// read, the run and the next header together, and end where the frames do.
TEST(BlockReadCounts, AFreeFormatSampleIsOneRead) {
  ParserHarness h(FreeFormatLong());
  ASSERT_TRUE(h.Connect());
  ASSERT_EQ(h.stream.FreeFormatSize(), 300);
  h.source->ClearReads();
  int samples = 0;
  LONGLONG position = FreeFrameAt(0);
  HRESULT hr = S_OK;
  while (hr == S_OK && samples < 100) {
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(1000);
    hr = h.stream.FillSample(h.Reader(), pSample);
    const int first = 3 * samples;
    const int frames = first + 3 <= 200 ? 3 : 200 - first;
    const LONG expectedLength = LONG(FreeFrameAt(first + frames) - FreeFrameAt(first));
    EXPECT_EQ(pSample->ActualLength(), expectedLength) << samples;
    // Each sample opens with an unpadded frame, the first of its three.
    EXPECT_EQ(pSample->ActualLength() >= 4 ? MakeFrameHeader(pSample->Data()) : 0, kFree) << samples;
    position += expectedLength;
    DropReference(pSample);
    ++samples;
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(samples, 67);  // 66 of three frames, and the last one
  EXPECT_EQ(position, FreeFrameAt(200));
  const auto reads = h.source->Reads();
  EXPECT_EQ(int(reads.size()), samples);
  LONGLONG at = FreeFrameAt(0);
  for (size_t i = 0; i < reads.size(); ++i) {
    const int first = 3 * int(i);
    const int frames = first + 3 <= 200 ? 3 : 200 - first;
    const LONG run = LONG(FreeFrameAt(first + frames) - FreeFrameAt(first));
    EXPECT_EQ(reads[i].llPosition, at) << i;
    EXPECT_EQ(reads[i].lLength, first + frames < 200 ? run + 4 : run) << i;
    EXPECT_EQ(reads[i].hr, S_OK) << i;
    at += run;
  }
}

// Streams put together from pieces at random, with random faults,
// capacities and restarts: every one alike on both paths.
TEST(BlockReads, RandomStreams) {
  std::mt19937 random(20261223);
  const uint32_t headers[] = {kFrame, mp3::kMpeg1_44k_128k_Padded, mp3::kMpeg1_44k_320k,
                              mp3::kMpeg2_22k_64k_Mono, mp3::kMpeg25_8k_8k_Mono, mp3::kFreeFormat};
  for (int n = 0; n < 300; ++n) {
    StreamBytes bytes;
    if (random() % 3 == 0) bytes.Id3v2(random() % 2000);
    if (random() % 3 == 0) bytes.Junk(random() % 3000, BYTE(random()));
    const int pieces = 1 + int(random() % 12);
    for (int i = 0; i < pieces; ++i) {
      switch (random() % 5) {
        case 0: bytes.Junk(random() % 4, BYTE(random() % 2 ? 0 : 0xFF)); break;
        case 1: bytes.Frame(headers[random() % 6], 60 + random() % 1400); break;
        default: bytes.Frames(headers[random() % 5], 1 + int(random() % 120)); break;
      }
    }
    if (random() % 3 == 0) bytes.Id3v1();
    if (random() % 4 == 0) bytes.Cut(random() % 500);
    const LONGLONG size = LONGLONG(bytes.size());
    BlockReadCase c{bytes.bytes(), size, {}, {}, {}, LONG(1 + random() % 9000), 0, 0};
    if (random() % 4 == 0) c.llReportedLength = size + LONGLONG(random() % 20000) - 10000;
    auto fault = [&] {
      const LONGLONG at = size > 0 ? LONGLONG(random() % uint32_t(size)) : 0;
      const HRESULT codes[] = {E_FAIL, S_FALSE, HRESULT(0x8007001E)};
      return Fault{at, at + 1 + LONGLONG(random() % 600), codes[random() % 3]};
    };
    for (int f = int(random() % 3); f > 0; --f) c.faults.push_back(fault());
    for (int f = int(random() % 3); f > 0; --f) c.laterFaults.push_back(fault());
    for (int f = int(random() % 3); f > 0; --f)
      c.laterChanges.push_back({size > 0 ? LONGLONG(random() % uint32_t(size)) : 0, BYTE(random())});
    c.rtRestart = REFERENCE_TIME(random() % 3) * REFERENCE_TIME(random() % 100000000);
    c.rtSecondRestart = REFERENCE_TIME(random() % 400000000);
    ASSERT_EQ(CompareBlockReads(c), "") << "stream " << n << " of " << size << " bytes";
  }
}

}  // namespace

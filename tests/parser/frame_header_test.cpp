/*
 * Checks how a 4-byte MPEG audio frame header is decoded and how the frame's length and duration
 * follow from it. A table of headers with known answers pins the field decoders, the formulas and
 * MeasureFrame. A sweep over many header words then holds MeasureFrame to those same formulas, so
 * the table anchors what the sweep relies on. The other tests cover byte order, free format, the
 * rate tables and rounding.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "parser/frame_header.h"

namespace {

// The defaults let a rejected header be written as its bytes and false; the test returns before it
// reads the other fields.
struct HeaderCase {
  BYTE bytes[4];
  bool valid;
  LONG lsf = 0, sampleRate = 0, bitRate = 0, channels = 0, length = 0;
  double duration = 0;
  bool mpeg25 = false;
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02X %02X %02X %02X", c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]);
  *os << text;
}

// Lengths are whole bytes and durations come from that truncated length: 144 x 128000 / 44100 =
// 417.96 gives 417, and 417 x 8 / 128000 = 0.0260625 s. The padded frame has 418 bytes and so
// lasts 0.026125 s.
const HeaderCase kHeaderCases[] = {
    {{0xFF, 0xFB, 0x90, 0x64}, true, 0, 44100, 128, 2, 417, 0.0260625, false},
    {{0xFF, 0xFB, 0x92, 0x64}, true, 0, 44100, 128, 2, 418, 0.026125, false},
    {{0xFF, 0xFB, 0xE0, 0x00}, true, 0, 44100, 320, 2, 1044, 0.0261, false},
    {{0xFF, 0xF3, 0x80, 0xC4}, true, 1, 22050, 64, 1, 208, 0.026, false},
    {{0xFF, 0xE3, 0x18, 0xC0}, true, 1, 8000, 8, 1, 72, 0.072, true},
    {{0xFF, 0xEB, 0x18, 0xC0}, true, 1, 8000, 8, 1, 72, 0.072, true},  // reserved version
    {{0xFF, 0xFA, 0x90, 0x64}, true, 0, 44100, 128, 2, 417, 0.0260625, false},
    {{0xFF, 0xFD, 0x90, 0x64}, false},  // Layer II
    {{0xFF, 0xFF, 0x90, 0x64}, false},  // Layer I
    {{0xFF, 0xFB, 0xF0, 0x64}, false},  // bit-rate index 15
    {{0xFF, 0xFB, 0x9C, 0x64}, false},  // sample-rate index 3
    {{0xFF, 0xDB, 0x90, 0x64}, false},  // sync word incomplete
};

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, DecodesAndMeasures) {
  const HeaderCase& c = GetParam();
  const FrameHeader h = MakeFrameHeader(c.bytes);
  ASSERT_EQ(IsValidFrameHeader(h) != FALSE, c.valid);
  if (!c.valid) return;
  EXPECT_EQ(HeaderLsf(h), c.lsf);
  EXPECT_EQ(HeaderIsMpeg25(h), c.mpeg25);
  EXPECT_EQ(HeaderSampleRate(h), c.sampleRate);
  EXPECT_EQ(HeaderBitRate(h), c.bitRate);
  EXPECT_EQ(HeaderChannelCount(h), c.channels);
  const LONG length = FrameLength(HeaderBitRate(h), HeaderSampleRate(h), HeaderLsf(h), HeaderPadding(h));
  EXPECT_EQ(length, c.length);
  EXPECT_DOUBLE_EQ(FrameDuration(length, HeaderBitRate(h)), c.duration);
  LONG measured = 0;
  double seconds = 0;
  ASSERT_TRUE(MeasureFrame(h, &measured, &seconds));
  EXPECT_EQ(measured, c.length);
  EXPECT_DOUBLE_EQ(seconds, c.duration);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderTable, ::testing::ValuesIn(kHeaderCases));

TEST(FrameHeader, WordIsBigEndianWhateverTheProcessor) {
  // Four different bytes expose any swap: a plain copy on a little-endian processor would give
  // 0x78563412.
  const BYTE bytes[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(MakeFrameHeader(bytes), 0x12345678u);
}

TEST(FrameHeader, FreeFormatPassesValidityButIsNoMeasurableFrame) {
  // The third byte, 00, holds bit-rate index 0, which decodes to rate 0. A duration divides by the
  // bit rate, so such a frame has to be refused.
  const FrameHeader h = 0xFFFB0064;
  EXPECT_TRUE(IsValidFrameHeader(h));
  EXPECT_EQ(HeaderBitRate(h), 0);
  LONG length = -7;
  double seconds = -7;
  EXPECT_FALSE(MeasureFrame(h, &length, &seconds));
  EXPECT_FALSE(MeasureFrame(0xFFFD9064, &length, &seconds));  // invalid too
}

// The measure comes from a lookup keyed by some of the header's bits: every
// word, whatever its other bits, must measure as the formulas say.
TEST(FrameHeader, MeasureOfEveryHeaderIsTheFormulas) {
  int measurable = 0;
  // Bits 21 and 22 take their four combinations, and only 0xFFE00000 has all eleven sync bits set.
  // The next step wraps to 0 and ends the loop.
  for (FrameHeader top = 0xFF800000u; top != 0; top += 0x00200000u) {  // sync word whole and not
    for (ULONG bits = 0; bits < 0x10000; ++bits) {
      // The counter fills bits 5 to 20 with every combination; its low five bits are repeated in
      // bits 0 to 4, so those vary too without a longer loop.
      const FrameHeader h = top | (bits << 5) | (bits & 31);
      LONG length = -1;
      double seconds = -1;
      const BOOL measured = MeasureFrame(h, &length, &seconds);
      const bool expected = IsValidFrameHeader(h) && HeaderBitRate(h) != 0;
      ASSERT_EQ(measured != FALSE, expected) << std::hex << h;
      if (!expected) continue;
      ++measurable;
      const LONG want = FrameLength(HeaderBitRate(h), HeaderSampleRate(h), HeaderLsf(h), HeaderPadding(h));
      ASSERT_EQ(length, want) << std::hex << h;
      ASSERT_EQ(seconds, FrameDuration(want, HeaderBitRate(h))) << std::hex << h;  // bit for bit
    }
  }
  // Without a single measurable header the loop would pass having compared no lengths.
  EXPECT_GT(measurable, 0);
}

TEST(FrameHeader, TablesHoldTheStandardRows) {
  const LONG row2[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  const LONG row5[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(g_BitRateTable[2][i], row2[i]) << i;
    EXPECT_EQ(g_BitRateTable[5][i], row5[i]) << i;
  }
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(g_BitRateTable[row][0], 0);
    EXPECT_EQ(g_BitRateTable[row][15], 0);
  }
  EXPECT_EQ(g_BitRateTable[0][14], 448);  // the largest product of the length formula
  const LONG rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g_SampleRateTable[i], rates[i]);
}

TEST(FrameHeader, LowSamplingFrequencyHalvesTheFrame) {
  // 72 x bitrate / samplerate for MPEG-2 and MPEG-2.5; padding adds one byte.
  EXPECT_EQ(FrameLength(64, 22050, 1, 0), 208);
  // 72 x 64000 / 22050 = 208.98 is cut to 208 before the padding byte is added.
  EXPECT_EQ(FrameLength(64, 22050, 1, 1), 209);
  EXPECT_EQ(FrameLength(160, 8000, 1, 0), 1440);
  EXPECT_EQ(FrameLength(320, 32000, 0, 1), 1441);  // the longest Layer III frame
}

}  // namespace

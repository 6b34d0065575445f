// What the tools print as the duration a host sees at connect
// (ConnectDurationOf, from the whole index) against what the connection
// gives: StartFrameIndex on the stream, its index built on the builder's
// thread. The streams put frames on either side of the scan's first
// window's end, header frames whose counts hold or not, damage and frames
// too short for the header frame's probe; each read ahead and read by
// header.
#include <gtest/gtest.h>

#include <string>

#include "parser/read_ahead.h"
#include "tests/parser/parser_harness.h"

namespace {

constexpr uint32_t k128 = mp3::kMpeg1_44k_128k;               // 417 bytes
constexpr uint32_t k128Padded = mp3::kMpeg1_44k_128k_Padded;  // 418
constexpr uint32_t k320 = mp3::kMpeg1_44k_320k;               // 1044
// MPEG-2 at 24 kHz, mono: 24-byte frames at 8 kbit/s, shorter than the
// bytes the scan reads to tell a header frame, and 192-byte ones at 64.
constexpr uint32_t kTiny = 0xFFF314C0;
constexpr uint32_t kTinyPadded = 0xFFF316C0;
constexpr uint32_t kTiny64 = 0xFFF384C0;
constexpr LONGLONG kWindow = CReadAhead::kScanWindowSize;

// count pairs of a frame of a then one of b: bytes per frame that change
// with every frame the estimate counts.
mp3::StreamBytes& Pairs(mp3::StreamBytes& bytes, uint32_t a, uint32_t b, int count) {
  for (int i = 0; i < count; ++i) bytes.Frames(a, 1).Frames(b, 1);
  return bytes;
}
// p padded frames of 417 bytes, then unpadded ones up to count, then
// pairs of 417 and 1044 bytes.
mp3::StreamBytes Mixed(int padded, int count, int pairs) {
  mp3::StreamBytes bytes;
  bytes.Frames(k128Padded, padded).Frames(k128, count - padded);
  return Pairs(bytes, k128, k320, pairs);
}
// The same of 24-byte frames, then pairs of 24 and 192.
mp3::StreamBytes Tiny(int padded, int count, int pairs) {
  mp3::StreamBytes bytes;
  bytes.Frames(kTinyPadded, padded).Frames(kTiny, count - padded);
  return Pairs(bytes, kTiny, kTiny64, pairs);
}

// A header frame opening frames of 417 bytes; its byte count the
// stream's, or off by extraBytes.
mp3::StreamBytes WithXing(int frames, int extraBytes) {
  mp3::XingFields fields;
  fields.word = "Xing";
  fields.frames = uint32_t(frames);
  fields.bytes = uint32_t((frames + 1) * 417 + extraBytes);
  return mp3::StreamBytes().XingFrame(k128, fields).Frames(k128, frames);
}

// Where the frames lie against the window's end. The scan reads a frame's
// first 40 bytes (all of a shorter one). Mixed(p, 96, ...): the first
// frame of pair 152 (frame 400) at 417 x 96 + 1461 x 152 + p = 262,104 + p,
// its read ending at the window's end for p = 0, one byte past it for 1.
static_assert(417 * 96 + 1461 * 152 + 40 == kWindow, "the window's end");
// Tiny(p, 22, ...): frame 2444, the first of pair 1211, at 24 x 22 + p +
// 216 x 1211 = 262,104 + p, its 24 bytes read: the end for p = 16.
static_assert(24 * 22 + 16 + 216 * 1211 + 24 == kWindow, "the window's end");
// 320 kbit/s: frame 251 at 1044 x 251 = 262,044, read within the window,
// its bytes past it, and no frame after it.
static_assert(1044 * 251 + 40 < kWindow && 1044 * 252 > kWindow, "the window's end");
// Frame 628 of Mixed(248, 629, 0) at 417 x 628 + 248 = 262,124, the
// source cut 30 bytes into it: the scan reads its header alone.
static_assert(417 * 628 + 248 + 4 <= kWindow && 417 * 628 + 248 + 40 > kWindow + 10, "the window's end");

struct ConnectCase {
  const char* name;
  mp3::StreamBytes bytes;
  DurationSource source;
  LONG lFirstWindowFrames;  // -1: no matter
};

std::vector<ConnectCase> Cases() {
  return {
      {"fits the first window", mp3::StreamBytes().Frames(k128, 600), DurationSource::kIndexed, -1},
      {"constant bit rate", mp3::StreamBytes().Frames(k128, 800), DurationSource::kBitRate, -1},
      // Frames 0 to 400 read within the window, every one visible but the last.
      {"a frame read up to the window's end", Mixed(0, 96, 300), DurationSource::kBitRate, 400},
      {"a frame read one byte past the window's end", Mixed(1, 96, 300), DurationSource::kBitRate, 399},
      {"short frames read up to the window's end", Tiny(16, 22, 1300), DurationSource::kBitRate, 2444},
      {"short frames read one byte past the window's end", Tiny(17, 22, 1300), DurationSource::kBitRate, 2443},
      {"the last frame's bytes past the window", mp3::StreamBytes().Frames(k320, 252).Id3v1(),
       DurationSource::kBitRate, 251},
      {"the last frame cut a few bytes past the window", Mixed(248, 629, 0).Cut(417 - 30), DurationSource::kBitRate,
       628},
      {"bit rates that change past the window", mp3::StreamBytes().Frames(k128, 700).Frames(k320, 300),
       DurationSource::kBitRate, -1},
      {"after an ID3v2 tag", mp3::StreamBytes().Id3v2(5000).Frames(k128, 800).Id3v1(), DurationSource::kBitRate, -1},
      {"damage inside the first window", Pairs(mp3::StreamBytes().Frames(k128, 100).Junk(3000, 0), k128, k320, 300),
       DurationSource::kBitRate, -1},
      {"a Xing count of the file's bytes", WithXing(800, 0), DurationSource::kHeaderFrame, -1},
      {"a Xing count of a longer file", WithXing(800, 20000), DurationSource::kBitRate, -1},
      {"a VBRI count of the file's bytes",
       mp3::StreamBytes().VbriFrame(k128, 800, 801 * 417).Frames(k128, 800), DurationSource::kHeaderFrame, -1},
      {"a VBRI count of a shorter file",
       mp3::StreamBytes().VbriFrame(k128, 800, 700 * 417).Frames(k128, 800), DurationSource::kBitRate, -1},
  };
}

void ExpectSame(const DurationEstimate& a, const DurationEstimate& b) {
  EXPECT_EQ(a.rtDuration, b.rtDuration);
  EXPECT_EQ(a.llFrames, b.llFrames);
  EXPECT_EQ(a.source, b.source);
}

TEST(ConnectDuration, IsWhatTheConnectionGives) {
  ASSERT_EQ(mp3::LayerThreeFrameLength(kTiny), 24);
  ASSERT_EQ(mp3::LayerThreeFrameLength(kTinyPadded), 25);
  ASSERT_EQ(mp3::LayerThreeFrameLength(kTiny64), 192);
  for (const ConnectCase& c : Cases()) {
    for (const bool bBlockReads : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (bBlockReads ? ", read ahead" : ", read by header"));
      // As the filter connects: the builder's thread for a larger stream.
      ParserHarness connected(c.bytes);
      connected.stream.IndexInBackground(false);
      connected.stream.UseBlockReads(bBlockReads);
      ASSERT_EQ(connected.Accept(), S_OK);
      ASSERT_TRUE(connected.stream.StartFrameIndex());
      const DurationEstimate atConnect = connected.stream.ConnectDuration();
      EXPECT_EQ(atConnect.source, c.source);
      connected.stream.WaitForIndex();
      ExpectSame(connected.stream.DurationAtConnect(), atConnect);

      // As the tools index: in one go, on the caller's thread.
      ParserHarness tool(c.bytes);
      tool.stream.UseBlockReads(bBlockReads);
      ASSERT_TRUE(tool.Connect());
      ExpectSame(tool.stream.DurationAtConnect(), atConnect);
      const LONG whole = tool.stream.Index().Count();
      if (c.source == DurationSource::kIndexed) {
        EXPECT_EQ(atConnect.llFrames, whole);
        continue;
      }
      // The entries it counted from are the builder's, fewer than the whole.
      const LONG counted = FirstWindowFrames(tool.stream.Facts(), tool.stream.Index());
      EXPECT_EQ(counted, connected.stream.FirstWindowVisible());
      EXPECT_LT(counted, whole);
      if (c.lFirstWindowFrames >= 0) EXPECT_EQ(counted, c.lFirstWindowFrames);
    }
  }
}

}  // namespace

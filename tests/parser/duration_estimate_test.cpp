// The duration a host sees before the index is complete: the header
// frame's count where its byte count is the file's, else the indexed part's
// bytes per frame over the rest, rounded to the nearest frame; the index's
// count once it is complete. Every expected time is a frame count's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parser/duration_estimate.h"
#include "parser/sample_clock.h"

namespace {

constexpr LONG kRate = 44100;
constexpr LONG kFrameBytes = 417;       // 128 kbit/s at 44.1 kHz, unpadded
constexpr LONGLONG kDataFrames = 1000;  // the audio frames after the header frame
constexpr ULONG kDeclaredFrames = 1200; // what a header frame says: not what the bytes give

// A stream of kDataFrames frames of kFrameBytes after a header frame of
// the same length at byte 0 (kind kNone: the audio begins at 0).
StreamFacts Stream(HeaderFrameKind kind, bool bHasFrames, bool bHasBytes, LONGLONG llDeclaredBytes) {
  StreamFacts f;
  f.info.nSampleRate = kRate;
  f.info.nChannelCount = 2;
  f.info.llDataStart = kind == HeaderFrameKind::kNone ? 0 : kFrameBytes;
  f.info.llDataEnd = f.info.llDataStart + kDataFrames * kFrameBytes;
  f.llSourceLength = f.info.llDataEnd;
  f.lFirstFrameLength = kFrameBytes;
  f.headerFrame = HeaderFrameFacts{};
  f.headerFrame.kind = kind;
  f.headerFrame.llPosition = 0;
  f.headerFrame.lLength = kind == HeaderFrameKind::kNone ? 0 : kFrameBytes;
  f.headerFrame.bHasFrames = bHasFrames;
  f.headerFrame.ulFrames = kDeclaredFrames;
  f.headerFrame.bHasBytes = bHasBytes;
  f.headerFrame.ulBytes = ULONG(llDeclaredBytes);
  return f;
}

// The bytes a header frame at 0 counts for the whole stream: itself and
// every audio frame.
constexpr LONGLONG kSpan = (kDataFrames + 1) * kFrameBytes;

struct EstimateCase {
  const char* name;
  HeaderFrameKind kind;
  bool bHasFrames, bHasBytes;
  LONGLONG llDeclaredBytes;
  LONG lIndexed;  // entries indexed so far
  bool bComplete;
  LONGLONG llExpectedFrames;
  DurationSource expectedSource;
  const char* expectedText;
};

const EstimateCase kCases[] = {
    {"the Xing count where its bytes are the file's", HeaderFrameKind::kXing, true, true, kSpan, 10, false,
     kDeclaredFrames, DurationSource::kHeaderFrame, "estimated from the Xing header"},
    {"an Info frame is a Xing tag", HeaderFrameKind::kInfo, true, true, kSpan, 10, false, kDeclaredFrames,
     DurationSource::kHeaderFrame, "estimated from the Xing header"},
    {"the Xing count before any frame is indexed", HeaderFrameKind::kXing, true, true, kSpan, 0, false,
     kDeclaredFrames, DurationSource::kHeaderFrame, "estimated from the Xing header"},
    // The tag counted more bytes than there are: the file was cut short.
    {"not a Xing count of more bytes", HeaderFrameKind::kXing, true, true, kSpan + 50 * kFrameBytes, 10, false,
     kDataFrames, DurationSource::kBitRate, "estimated from the bit rate"},
    // Fewer: something was appended, or the tag is another file's.
    {"not a Xing count of fewer bytes", HeaderFrameKind::kXing, true, true, kSpan - 50 * kFrameBytes, 10, false,
     kDataFrames, DurationSource::kBitRate, "estimated from the bit rate"},
    {"not a Xing count off by one byte", HeaderFrameKind::kXing, true, true, kSpan - 1, 10, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    {"not a Xing count without a byte count", HeaderFrameKind::kXing, true, false, 0, 10, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    {"no Xing frame count: the bit rate", HeaderFrameKind::kXing, false, true, kSpan, 10, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    {"the VBRI count where its bytes are the file's", HeaderFrameKind::kVbri, true, true, kSpan, 10, false,
     kDeclaredFrames, DurationSource::kHeaderFrame, "estimated from the VBRI header"},
    {"not a VBRI count of more bytes", HeaderFrameKind::kVbri, true, true, kSpan + 50 * kFrameBytes, 10, false,
     kDataFrames, DurationSource::kBitRate, "estimated from the bit rate"},
    {"not a VBRI count of fewer bytes", HeaderFrameKind::kVbri, true, true, kSpan - 50 * kFrameBytes, 10, false,
     kDataFrames, DurationSource::kBitRate, "estimated from the bit rate"},
    {"not a VBRI count without a byte count", HeaderFrameKind::kVbri, true, false, 0, 10, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    {"no header frame: the bit rate", HeaderFrameKind::kNone, false, false, 0, 10, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    // The first frame's length stands for every frame's.
    {"nothing indexed: the first frame's length", HeaderFrameKind::kNone, false, false, 0, 0, false, kDataFrames,
     DurationSource::kBitRate, "estimated from the bit rate"},
    {"every frame indexed, not yet complete", HeaderFrameKind::kNone, false, false, 0, LONG(kDataFrames), false,
     kDataFrames, DurationSource::kBitRate, "estimated from the bit rate"},
    // Complete: the index's count, whatever a header frame says.
    {"complete: the index's count", HeaderFrameKind::kXing, true, true, kSpan, LONG(kDataFrames), true, kDataFrames,
     DurationSource::kIndexed, "indexed"},
    {"complete with fewer frames than the bytes hold", HeaderFrameKind::kXing, true, true, kSpan, 600, true, 600,
     DurationSource::kIndexed, "indexed"},
};

TEST(EstimateDuration, HeaderFrameBitRateOrIndex) {
  for (const EstimateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const StreamFacts facts = Stream(c.kind, c.bHasFrames, c.bHasBytes, c.llDeclaredBytes);
    const LONGLONG indexedEnd = facts.info.llDataStart + LONGLONG(c.lIndexed) * kFrameBytes;
    const DurationEstimate e = EstimateDuration(facts, c.lIndexed, indexedEnd, c.bComplete);
    EXPECT_EQ(e.llFrames, c.llExpectedFrames);
    EXPECT_EQ(e.rtDuration, FramesToReferenceTime(c.llExpectedFrames, kRate));
    EXPECT_EQ(e.source, c.expectedSource);
    EXPECT_STREQ(DurationSourceText(e.source, c.kind), c.expectedText);
  }
}

// The rest's frames are its bytes at the indexed part's bytes per frame,
// to the nearest frame: ten frames indexed, then five frames' bytes and
// part of a sixth's.
TEST(EstimateDuration, BitRateRoundsToTheNearestFrame) {
  const struct {
    LONG lPartBytes;  // of the sixth frame
    LONGLONG llMore;  // frames the estimate adds
  } cases[] = {
      {0, 5},
      {1, 5},
      {kFrameBytes / 2, 5},      // 208 of 417: under half a frame
      {kFrameBytes / 2 + 1, 6},  // 209: over half
      {kFrameBytes - 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lPartBytes);
    StreamFacts facts = Stream(HeaderFrameKind::kNone, false, false, 0);
    const LONGLONG indexedEnd = 10 * kFrameBytes;
    facts.info.llDataEnd = indexedEnd + 5 * kFrameBytes + c.lPartBytes;
    const DurationEstimate e = EstimateDuration(facts, 10, indexedEnd, false);
    EXPECT_EQ(e.llFrames, 10 + c.llMore);
    EXPECT_EQ(e.rtDuration, FramesToReferenceTime(10 + c.llMore, kRate));
  }
}

// The clock's rate is the one the index counts by where the scan named
// one (a stream the probe gave no rate).
TEST(EstimateDuration, CountsByTheClocksRate) {
  StreamFacts facts = Stream(HeaderFrameKind::kNone, false, false, 0);
  facts.nClockSampleRate = 22050;
  const DurationEstimate e = EstimateDuration(facts, 10, 10 * kFrameBytes, false);
  EXPECT_EQ(e.llFrames, kDataFrames);
  EXPECT_EQ(e.rtDuration, FramesToReferenceTime(kDataFrames, 22050));
}

// Thirty hours of 320 kbit/s at 48 kHz: 4,500,000 frames of 960 bytes,
// 4.32 GB, whose count a header frame's 32-bit byte count cannot hold (it
// wraps, and is no count of the file's: the bit rate gives the estimate).
// However much is indexed, the estimate is the frames' own time.
TEST(EstimateDuration, ThirtyHoursDoNotOverflow) {
  constexpr LONG kRate48 = 48000;
  constexpr LONGLONG kFrames = 30LL * 3600 * kRate48 / 1152;
  constexpr LONG kBytes = 960;  // 144 x 320,000 / 48,000
  StreamFacts facts;
  facts.info.nSampleRate = kRate48;
  facts.info.llDataStart = kBytes;
  facts.info.llDataEnd = kBytes + kFrames * kBytes;
  facts.llSourceLength = facts.info.llDataEnd;
  facts.lFirstFrameLength = kBytes;
  facts.headerFrame = HeaderFrameFacts{};
  facts.headerFrame.kind = HeaderFrameKind::kXing;
  facts.headerFrame.lLength = kBytes;
  facts.headerFrame.bHasFrames = true;
  facts.headerFrame.ulFrames = ULONG(kFrames);
  facts.headerFrame.bHasBytes = true;
  facts.headerFrame.ulBytes = ULONG(facts.info.llDataEnd);  // the low 32 bits
  const REFERENCE_TIME thirtyHours = FramesToReferenceTime(kFrames, kRate48);
  EXPECT_EQ(thirtyHours, 30LL * 3600 * 10000000);  // 1152 samples at 48 kHz are 24 ms exactly
  const LONG indexedParts[] = {0, 1, 273, 1000000, LONG(kFrames / 2), LONG(kFrames - 1)};
  for (LONG indexed : indexedParts) {
    SCOPED_TRACE(indexed);
    const DurationEstimate e = EstimateDuration(facts, indexed, facts.info.llDataStart + LONGLONG(indexed) * kBytes, false);
    EXPECT_EQ(e.source, DurationSource::kBitRate);
    EXPECT_EQ(e.llFrames, kFrames);
    EXPECT_EQ(e.rtDuration, thirtyHours);
  }
  // A byte count that fits is taken, at the same length.
  facts.info.llDataEnd = kBytes + (kFrames / 2) * kBytes;
  facts.headerFrame.ulFrames = ULONG(kFrames / 2);
  facts.headerFrame.ulBytes = ULONG(facts.info.llDataEnd);
  const DurationEstimate fifteen = EstimateDuration(facts, 273, kBytes + 273LL * kBytes, false);
  EXPECT_EQ(fifteen.source, DurationSource::kHeaderFrame);
  EXPECT_EQ(fifteen.rtDuration, FramesToReferenceTime(kFrames / 2, kRate48));
}

}  // namespace

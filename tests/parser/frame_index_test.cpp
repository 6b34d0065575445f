#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "parser/wrapping.h"
#include "tests/parser/parser_harness.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;

// The properties every built index has: entries and gaps tile the stream
// from llDataStart (each gap begins where the frame before it ends, the next
// frame where the gap ends), end times rise strictly, the duration is the
// last end time.
void ExpectWellFormed(const ParserHarness& h) {
  const auto entries = h.Entries();
  if (entries.empty()) {
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, 0);
    return;
  }
  LONG gap = 0;
  LONGLONG covered = h.stream.GetStreamInfo().llDataStart;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (gap < h.stream.GapCount() && h.stream.Gaps()[gap].llPosition == covered) {
      EXPECT_GT(h.stream.Gaps()[gap].llBytes, 0) << gap;
      covered += h.stream.Gaps()[gap++].llBytes;
    }
    EXPECT_EQ(entries[i].llPosition, covered) << i;
    covered = entries[i].llPosition + entries[i].lLength;
    if (i > 0) {
      EXPECT_GT(entries[i].rtEndTime, entries[i - 1].rtEndTime) << i;
    }
  }
  EXPECT_EQ(gap, h.stream.GapCount()) << "gaps that lie between no two frames";
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, entries.back().rtEndTime);
}

// What count frames of kFrame last: 1152 samples each at 44.1 kHz.
REFERENCE_TIME FramesTime(int count) { return mp3::FramesTime(count, 44100); }

struct Indexed : ParserHarness {
  // bFromZero: the scan starts at the first frame at 0, as a probe of the
  // stream before its damage records it (the probe itself takes a frame
  // only once two more confirm it).
  explicit Indexed(const StreamBytes& bytes, BOOL bBlockReads = TRUE, bool bFromZero = false)
      : ParserHarness(bytes) {
    stream.UseBlockReads(bBlockReads);
    if (bFromZero)
      stream.RecordFirstFrame(MakeFrameHeader(bytes.bytes().data()), 0, LONGLONG(bytes.size()));
    else
      EXPECT_EQ(Accept(), S_OK);
    source->ClearReads();
    EXPECT_EQ(stream.BuildFrameIndex(), S_OK);
  }
};

// The 4-byte readings the scan makes, in order: those of the scan that reads
// one header at a time, which the block reads look at in their window.
std::vector<LONGLONG> HeaderReadings(const StreamBytes& bytes, bool bFromZero = false) {
  Indexed h(bytes, FALSE, bFromZero);
  std::vector<LONGLONG> out;
  for (const auto& r : h.source->Reads())
    if (r.lLength == 4) out.push_back(r.llPosition);
  return out;
}

TEST(FrameIndex, HundredFrames) {
  Indexed h(StreamBytes().Frames(kFrame, 100));
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), 100u);
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].llPosition, LONGLONG(417 * i));
    EXPECT_EQ(e[i].lLength, 417);
  }
  // The n-th frame ends at n x 1152 samples, truncated once: 26.122448 ms,
  // 52.244897 ms (not twice 26.122448), ...
  EXPECT_EQ(e[0].rtEndTime, 261224);
  EXPECT_EQ(e[1].rtEndTime, 522448);
  EXPECT_EQ(e[2].rtEndTime, 783673);
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].rtEndTime, FramesTime(int(i + 1))) << i;
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(100));
  ExpectWellFormed(h);
}

TEST(FrameIndex, EndTimesCountSamplesNotBytes) {
  // 576 samples at 8 kHz: 72 ms a frame, exactly, whatever the bit rate.
  Indexed h(StreamBytes().Frames(mp3::kMpeg25_8k_8k_Mono, 4));
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), 4u);
  const REFERENCE_TIME expected[] = {720000, 1440000, 2160000, 2880000};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i].rtEndTime, expected[i]) << i;
  ExpectWellFormed(h);
}

// Gaps and overlaps after the second frame, and what the resync makes of them.
struct ResyncCase {
  const char* name;
  StreamBytes bytes;
  size_t entries;
  LONG secondLength;
  std::vector<LONGLONG> readingsAfterSecond;  // from q = 834 on
};
// Cases print by name in test output.
void PrintTo(const ResyncCase& c, std::ostream* os) { *os << c.name; }

class Resync : public ::testing::TestWithParam<ResyncCase> {};

TEST_P(Resync, BridgesUpToTwoBytesAndOneBack) {
  const ResyncCase& c = GetParam();
  Indexed h(c.bytes, TRUE, true);
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), c.entries);
  EXPECT_EQ(e[1].lLength, c.secondLength);
  ExpectWellFormed(h);
  const auto readings = HeaderReadings(c.bytes, true);
  ASSERT_GE(readings.size(), 2 + c.readingsAfterSecond.size());
  const std::vector<LONGLONG> after(readings.begin() + 2, readings.begin() + 2 + c.readingsAfterSecond.size());
  EXPECT_EQ(after, c.readingsAfterSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resync,
    ::testing::Values(
        ResyncCase{"TwoBytesInserted", StreamBytes().Frames(kFrame, 2).Junk(2, 0).Frames(kFrame, 5), 7, 419,
                   {834, 833, 834, 835, 836, 836 + 417}},
        ResyncCase{"OneByteInserted", StreamBytes().Frames(kFrame, 2).Junk(1, 0).Frames(kFrame, 5), 7, 418,
                   {834, 833, 834, 835, 835 + 417}},
        ResyncCase{"OneByteShort", StreamBytes().Frames(kFrame, 1).Frame(kFrame, 416).Frames(kFrame, 5), 7, 416,
                   {834, 833, 833 + 417}},
        // Past the five readings, the search starts just after the second
        // frame's header.
        ResyncCase{"ThreeBytesInsertedAreSearchedPast", StreamBytes().Frames(kFrame, 2).Junk(3, 0).Frames(kFrame, 5),
                   7, 417, {834, 833, 834, 835, 836, 418}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameIndex, OneByteShortStartsTheThirdEntryEarly) {
  Indexed h(StreamBytes().Frames(kFrame, 1).Frame(kFrame, 416).Frames(kFrame, 5), TRUE, true);
  EXPECT_EQ(h.Entries()[2].llPosition, 833);
}

TEST(FrameIndex, TwoBytesInsertedStartTheThirdEntryLate) {
  Indexed h(StreamBytes().Frames(kFrame, 2).Junk(2, 0).Frames(kFrame, 5), TRUE, true);
  EXPECT_EQ(h.Entries()[2].llPosition, 836);
  // The bridged bytes take no time: the third frame ends at three frames'.
  EXPECT_EQ(h.Entries()[2].rtEndTime, FramesTime(3));
}

TEST(FrameIndex, ThreeBytesInsertedAreAGap) {
  Indexed h(StreamBytes().Frames(kFrame, 2).Junk(3, 0).Frames(kFrame, 5), TRUE, true);
  ASSERT_EQ(h.stream.GapCount(), 1);
  EXPECT_EQ(h.stream.Gaps()[0].llPosition, 834);
  EXPECT_EQ(h.stream.Gaps()[0].llBytes, 3);
  EXPECT_EQ(h.Entries()[2].llPosition, 837);
  // The gap takes no time: seven frames' worth.
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(7));
  ExpectWellFormed(h);
}

struct EndCase {
  const char* name;
  StreamBytes bytes;
  LONGLONG lastReading;
};
// Cases print by name in test output.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class StreamEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(StreamEnd, HundredEntriesWhateverFollows) {
  Indexed h(GetParam().bytes);
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), 100u);
  EXPECT_EQ(e.back().lLength, 417);
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(100));
  ExpectWellFormed(h);
  EXPECT_EQ(HeaderReadings(GetParam().bytes).back(), GetParam().lastReading);
  // Read ahead, the scan makes one read of the whole source, and goes to the
  // source itself only for a reading that the source's length cannot hold.
  const auto reads = h.source->Reads();
  ASSERT_GE(reads.size(), 1u);
  EXPECT_EQ(reads[0].llPosition, 0);
  EXPECT_EQ(reads[0].lLength, LONG(GetParam().bytes.bytes().size()));
  EXPECT_EQ(reads[0].hr, S_OK);
  const bool bBeyond = GetParam().lastReading + 4 > LONGLONG(GetParam().bytes.bytes().size());
  ASSERT_EQ(reads.size(), bBeyond ? 2u : 1u);
  if (bBeyond) {
    EXPECT_EQ(reads[1].llPosition, GetParam().lastReading);
    EXPECT_EQ(reads[1].lLength, 4);
    EXPECT_EQ(reads[1].hr, S_FALSE);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEnd,
    ::testing::Values(
        // The block's start and its neighbours hold no header: the resync ends it.
        EndCase{"Id3v1Trailer", StreamBytes().Frames(kFrame, 100).Id3v1(), 41702},
        // The cut frame's header is complete: indexed with its full length.
        EndCase{"LastFrameCut", StreamBytes().Frames(kFrame, 100).Cut(10), 41700},
        // Fewer than 4 bytes after the last frame: S_FALSE at q, no resync.
        EndCase{"ThreeStrayBytes", StreamBytes().Frames(kFrame, 100).Junk(3, 0xFF), 41700},
        EndCase{"ExactEnd", StreamBytes().Frames(kFrame, 100), 41700}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame of another sample rate and channel count is another stream's: the
// output type could not describe it. It is stepped over as a gap.
TEST(FrameIndex, AFrameOfAnotherFormatIsNoFrameOfTheStream) {
  Indexed h(StreamBytes().Frames(kFrame, 2).Frames(mp3::kMpeg2_22k_64k_Mono, 1).Frames(kFrame, 3), TRUE, true);
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].lLength, 417);
  EXPECT_EQ(e[2].llPosition, 834 + 208);
  ASSERT_EQ(h.stream.GapCount(), 1);
  EXPECT_EQ(h.stream.Gaps()[0].llPosition, 834);
  EXPECT_EQ(h.stream.Gaps()[0].llBytes, 208);
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(5));
  ExpectWellFormed(h);
}

TEST(FrameIndex, PaddedFramesAlternate) {
  Indexed h(StreamBytes().Frames(kFrame, 1).Frames(mp3::kMpeg1_44k_128k_Padded, 1).Frames(kFrame, 1));
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].lLength, 418);
  // The padding byte holds no samples.
  EXPECT_EQ(e[1].rtEndTime, FramesTime(2));
  EXPECT_EQ(e[2].rtEndTime, FramesTime(3));
}

struct TimeCase {
  REFERENCE_TIME t;
  size_t entry;  // 1-based
};

TEST(FindEntryForTime, AFrameAnswersUpToItsOwnEnd) {
  Indexed h(StreamBytes().Frames(kFrame, 100));
  const auto e = h.Entries();
  const TimeCase cases[] = {{0, 1},
                            {-5, 1},
                            {FramesTime(1), 1},
                            {FramesTime(1) + 1, 2},
                            {FramesTime(50), 50},
                            {FramesTime(50) + 1, 51},
                            {FramesTime(99) + 1, 100},
                            {FramesTime(100), 100},
                            {FramesTime(100) + 1, 100},
                            {INT64_MIN, 1},
                            {INT64_MAX, 100}};
  ASSERT_EQ(e.size(), 100u);
  for (const TimeCase& c : cases) EXPECT_EQ(h.stream.FindEntryForTime(c.t), LONG(c.entry - 1)) << c.t;
}

// The lookup is a search over the blocks the entries are kept in: across
// block boundaries, in a last block partly used, and with the padded
// frames' uneven times, every time near every entry's end finds the entry
// that a walk from the first entry finds.
TEST(FindEntryForTime, AnswersAsAWalkOverSeveralBlocks) {
  const int frames = 2 * CMpegAudioStream::kEntriesPerBlock + 300;
  StreamBytes bytes;
  for (int i = 0; i < frames; ++i) bytes.Frames(i % 3 == 0 ? mp3::kMpeg1_44k_128k_Padded : kFrame, 1);
  Indexed h(bytes);
  const auto e = h.Entries();
  ASSERT_EQ(e.size(), size_t(frames));
  const auto walk = [&](REFERENCE_TIME t) {
    size_t i = 0;
    while (e[i].rtEndTime < t && i + 1 < e.size()) ++i;
    return LONG(i);
  };
  std::vector<REFERENCE_TIME> times = {INT64_MIN, -1, 0, 1, INT64_MAX};
  for (const FrameIndexEntry& entry : e)
    for (REFERENCE_TIME d : {-1, 0, 1}) times.push_back(entry.rtEndTime + d);
  // The clock's arithmetic and the index's own search answer alike.
  for (REFERENCE_TIME t : times) {
    ASSERT_EQ(h.stream.FindEntryForTime(t), walk(t)) << t;
    ASSERT_EQ(h.stream.Index().FindForTime(t), walk(t)) << t;
  }
}

TEST(FrameIndex, FreeFormatHeaderIsNoFrame) {
  // A free-format header where the third frame should start: the resync
  // finds nothing, the frame is stepped over as a gap, its total finite.
  Indexed h(StreamBytes().Frames(kFrame, 2).Frame(mp3::kFreeFormat, 417).Frames(kFrame, 3), TRUE, true);
  EXPECT_EQ(h.Entries().size(), 5u);
  ASSERT_EQ(h.stream.GapCount(), 1);
  EXPECT_EQ(h.stream.Gaps()[0].llPosition, 834);
  EXPECT_EQ(h.stream.Gaps()[0].llBytes, 417);
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(5));
}

TEST(FrameIndex, FailedFirstReadGivesAnEmptyIndex) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  h.stream.Info().rtDuration = 12345;
  h.source->FailReadAt(0, E_FAIL);
  EXPECT_TRUE(h.stream.EnsureFrameIndex());
  EXPECT_TRUE(h.stream.IsIndexBuilt());
  EXPECT_TRUE(h.stream.Index().Empty());
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, 0);
}

TEST(FrameIndex, ReadErrorEndsTheScan) {
  for (BOOL block : {FALSE, TRUE}) {
    ParserHarness h(StreamBytes().Frames(kFrame, 10));
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    h.source->FailReadAt(417 * 4, E_FAIL);
    h.source->ClearReads();
    h.stream.BuildFrameIndex();
    EXPECT_EQ(h.Entries().size(), 4u);
    ExpectWellFormed(h);
    // Read ahead: the window holding the error fails, and the scan goes on
    // from its start one frame at a time, up to the error: each frame's
    // header, then its first bytes (where a header frame's tag would be).
    const auto reads = h.source->Reads();
    const size_t window = block ? 1 : 0;
    ASSERT_EQ(reads.size(), window + 9);
    if (block) {
      EXPECT_EQ(reads[0].llPosition, 0);
      EXPECT_EQ(reads[0].lLength, 4170);
      EXPECT_EQ(reads[0].hr, E_FAIL);
    }
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(reads[window + i].llPosition, LONGLONG(417 * (i / 2)));
      EXPECT_EQ(reads[window + i].lLength, i % 2 == 0 ? 4 : kHeaderFrameProbeBytes);
    }
  }
}

TEST(FrameIndex, OutOfMemoryKeepsTheShorterIndex) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  h.stream.LimitEntries(3);
  EXPECT_EQ(h.stream.BuildFrameIndex(), S_OK);
  EXPECT_EQ(h.Entries().size(), 3u);
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(3));  // the frames indexed, not the one refused
  ExpectWellFormed(h);
}

TEST(FrameIndex, OutOfMemoryAtTheFirstEntry) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  h.stream.LimitEntries(0);
  EXPECT_TRUE(h.stream.EnsureFrameIndex());
  EXPECT_TRUE(h.stream.Index().Empty());
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, 0);
}

TEST(FrameIndex, ScanGivesBackTheReader) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  const ULONG refs = h.source->RefCount();
  h.stream.BuildFrameIndex();
  EXPECT_EQ(h.source->RefCount(), refs);
  EXPECT_EQ(h.readers.Acquired(), 2);
}

TEST(FrameIndex, NoReaderGivesAnEmptyIndex) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  h.readers.Detach();
  EXPECT_EQ(h.stream.BuildFrameIndex(), S_OK);
  EXPECT_TRUE(h.stream.Index().Empty());
}

TEST(ConnectionHooks, BuildOnlyWhenAcceptedAndNotBuilt) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  EXPECT_FALSE(h.stream.EnsureFrameIndex());  // not accepted yet: nothing read
  EXPECT_TRUE(h.source->Reads().empty());
  ASSERT_EQ(h.Accept(), S_OK);
  ASSERT_TRUE(h.stream.EnsureFrameIndex());
  h.stream.PlaceCursorAt(260626);
  const std::vector<FrameIndexEntry> entries = h.Entries();
  const LONG cursor = h.stream.Cursor();
  const size_t reads = h.source->Reads().size();
  // A second call, as the output pin's connection makes it, changes nothing.
  EXPECT_FALSE(h.stream.EnsureFrameIndex());
  EXPECT_EQ(h.Entries(), entries);
  EXPECT_EQ(h.stream.Cursor(), cursor);
  EXPECT_EQ(h.stream.SegmentStart(), 260626);
  EXPECT_EQ(h.source->Reads().size(), reads);
  EXPECT_EQ(h.stream.BreakConnect(PINDIR_OUTPUT), S_OK);
  EXPECT_EQ(h.Entries(), entries);
  EXPECT_TRUE(h.stream.IsIndexBuilt());
}

TEST(ConnectionHooks, InputDisconnectionClearsTheStreamState) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_TRUE(h.Connect());
  h.stream.PlaceCursorAt(500000);
  const REFERENCE_TIME duration = h.stream.GetStreamInfo().rtDuration;
  EXPECT_EQ(h.stream.BreakConnect(PINDIR_INPUT), S_OK);
  EXPECT_TRUE(h.stream.Index().Empty());
  EXPECT_EQ(h.stream.Cursor(), CFrameIndex::kNoFrame);
  EXPECT_EQ(h.stream.SegmentStart(), 0);
  EXPECT_EQ(h.stream.SampleStart(), 0);
  EXPECT_EQ(h.stream.RunningEnd(), 0);
  EXPECT_FALSE(h.stream.IsIndexBuilt());
  EXPECT_FALSE(h.stream.IsStreamAccepted());
  EXPECT_FALSE(h.stream.IsDiscontinuityPending());
  EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, duration);
  // The next connection probes afresh.
  h.source->ClearReads();
  ASSERT_EQ(h.Accept(), S_OK);
  EXPECT_FALSE(h.source->Reads().empty());
}

TEST(ConnectionHooks, FailedConnectionDoesNotLetTheNextSourceSkipTheProbe) {
  // Accepted, then the connection failed before the index was built.
  ParserHarness h(StreamBytes().Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  EXPECT_EQ(h.stream.BreakConnect(PINDIR_INPUT), S_OK);
  EXPECT_FALSE(h.stream.IsStreamAccepted());
  h.source->ClearReads();
  ASSERT_EQ(h.Accept(), S_OK);
  EXPECT_FALSE(h.source->Reads().empty());
}

TEST(ConnectionHooks, DestructionReleasesAHeldIndex) {
  // Run under the leak checker: the entries go with the object.
  ParserHarness h(StreamBytes().Frames(kFrame, 50));
  ASSERT_TRUE(h.Connect());
  EXPECT_EQ(h.Entries().size(), 50u);
}

TEST(Wrapping, SixtyFourBitArithmeticWrapsAndConversionSaturates) {
  EXPECT_EQ(WrapAdd(INT64_MAX, 1), INT64_MIN);
  EXPECT_EQ(WrapSub(INT64_MIN, 1), INT64_MAX);
  EXPECT_EQ(WrapMul(INT64_MAX, 10000000), int64_t(uint64_t(INT64_MAX) * 10000000u));
  EXPECT_EQ(SecondsToReferenceTime(0.0781874999), 781874);
  EXPECT_EQ(SecondsToReferenceTime(-0.00000019), -1);  // toward zero
  EXPECT_EQ(SecondsToReferenceTime(1e300), INT64_MAX);
  EXPECT_EQ(SecondsToReferenceTime(-1e300), INT64_MIN);
  EXPECT_EQ(SecondsToReferenceTime(std::nan("")), 0);
}

}  // namespace

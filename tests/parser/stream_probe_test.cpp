/*
 * Checks how the stream probe decides that a byte source holds layer III audio, where the audio
 * data starts and ends, and which reads it spends on finding out. A test builds the bytes, may set
 * a fault or a reading mode, runs the probe through ProbeStream, CheckInputType or the harness's
 * Accept, then compares the verdict, the stream facts and the recorded reads. ProbeStream returns
 * 0 for a stream it takes and 1 for a refusal, which CheckInputType turns into
 * VFW_E_TYPE_NOT_ACCEPTED. Faults and modes have to be set before the probe runs, because an
 * accepted stream is not probed again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/parser/parser_harness.h"
#include "tests/support/medium_source.h"

namespace {

using mp3::StreamBytes;
// A frame of this kind is 417 bytes long without padding: 144 x 128,000 / 44,100 = 417.96,
// truncated. The positions and totals expected below are built from that length.
const uint32_t kFrame = mp3::kMpeg1_44k_128k;

TEST(StreamProbe, Id3v2TagIsSteppedOver) {
  // Size bytes 00 00 02 01: 257 bytes of tag after its 10-byte header.
  ParserHarness h(StreamBytes().Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}).Junk(257, 0).Frames(kFrame, 3));
  EXPECT_EQ(h.stream.ProbeStream(), 0);
  // Each size byte carries seven bits, so 02 01 is 2 x 128 + 1 = 257; with the 10 header bytes the
  // tag ends at 267.
  EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 267);
  // The search starts at the tag's end: no 4-byte read before it.
  for (const auto& r : h.source->Reads()) {
    // Only header reads are 4 bytes long. The single-byte reads of the tag header do lie before
    // 267 and have to be left out.
    if (r.lLength == 4) {
      EXPECT_GE(r.llPosition, 267);
    }
  }
}

TEST(StreamProbe, ZerosBetweenTagAndFirstFrameAreSearchedThrough) {
  ParserHarness h(StreamBytes().Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}).Junk(257, 0).Junk(1024, 0).Frames(kFrame, 3));
  EXPECT_EQ(h.stream.ProbeStream(), 0);
  // 267 bytes of tag and 1024 zeros: the first frame is at 1291. Zeros after a tag must not be
  // taken for a start code or for the end of the data.
  EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 1291);
}

// Positions 0 to 65535 are tried. A frame at 65535 is the last that can be found; one byte more of
// junk puts it at 65536, out of reach, although the source goes on.
TEST(StreamProbe, SearchCoversExactly65536Positions) {
  ParserHarness found(StreamBytes().Junk(65535, 0x20).Frames(kFrame, 2));
  EXPECT_EQ(found.stream.ProbeStream(), 0);
  EXPECT_EQ(found.stream.GetStreamInfo().llDataStart, 65535);

  for (BOOL block : {FALSE, TRUE}) {
    ParserHarness missed(StreamBytes().Junk(65536, 0x20).Frames(kFrame, 2));
    // Reading ahead may change the number of reads but not the outcome, so both modes have to give
    // the same verdict.
    missed.stream.UseBlockReads(block);
    EXPECT_EQ(missed.stream.ProbeStream(), 1);
    EXPECT_EQ(missed.stream.LastProbe().verdict, ProbeVerdict::kNoFrameHeader);
    const auto reads = missed.source->Reads();
    if (!block) {
      EXPECT_EQ(reads.back().llPosition, 65535);  // the last position tried
      continue;
    }
    // Read ahead: four single bytes, a window of 64 KiB, and one more window
    // from the first position that it cannot hold, up to the source's end.
    ASSERT_EQ(reads.size(), 6u);
    EXPECT_EQ(reads[4].llPosition, 0);
    EXPECT_EQ(reads[4].lLength, 65536);
    // The first window holds bytes 0 to 65535, so the last whole 4-byte header in it starts at
    // 65532. Position 65533 needs byte 65536 as well and starts the second window, which runs to
    // the source's end: 66,370 - 65,533 = 837 bytes.
    EXPECT_EQ(reads[5].llPosition, 65533);
    EXPECT_EQ(reads[5].lLength, LONG(missed.source->Size() - 65533));
  }
}

TEST(StreamProbe, JunkIsRefusedInAHandfulOfReads) {
  for (BOOL block : {FALSE, TRUE}) {
    ParserHarness junk(StreamBytes().Junk(65536, 0x20));
    junk.stream.UseBlockReads(block);
    EXPECT_EQ(junk.stream.ProbeStream(), 1);
    // The last three positions hold no 4 bytes: the source ends there.
    EXPECT_EQ(junk.stream.LastProbe().verdict, ProbeVerdict::kSourceEnded);
    EXPECT_EQ(junk.stream.LastProbe().llPosition, 65533);
    // After the four opening bytes, the search reads once for each position from 0 to 65533, the
    // last of them short. With read-ahead the same search takes one full window and a short one at
    // 65533.
    EXPECT_EQ(junk.source->GetCounts().syncRead, block ? 4 + 1 + 1 : 4 + 65534);
  }
}

struct GiveUpCase {
  const char* name;
  // The whole opening that settles the verdict; its length also bounds where reads may start.
  std::vector<BYTE> start;
  ProbeVerdict verdict;
};
// Cases print by name in test output.
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class GiveUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(GiveUp, RefusesAtPositionZeroWithoutReadingFurther) {
  StreamBytes bytes;
  for (BYTE b : GetParam().start) bytes.Bytes({b});
  bytes.Junk(100, 0).Frames(kFrame, 3);  // a valid frame follows further on
  // 4 bytes for the start code, 23 for the two ADTS headers (a 16-byte frame and 7 bytes of the
  // next header).
  const LONGLONG opening = LONGLONG(GetParam().start.size());
  for (BOOL block : {FALSE, TRUE}) {
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    EXPECT_EQ(h.Accept(), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(h.stream.LastProbe().verdict, GetParam().verdict);
    EXPECT_EQ(h.stream.LastProbe().llPosition, 0);
    const auto reads = h.source->Reads();
    // An ASSERT, because the lines below index the first five reads.
    ASSERT_GE(reads.size(), 5u);  // four single bytes, one header word (or its window)
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(reads[i].llPosition, i);
      EXPECT_EQ(reads[i].lLength, 1);
    }
    EXPECT_EQ(reads[4].llPosition, 0);
    // The source is far smaller than 64 KiB, so a single window takes in all of it.
    EXPECT_EQ(reads[4].lLength, block ? LONG(h.source->Size()) : 4);
    // The window holds what confirms the opening; read one at a time, only
    // the opening's own bytes are read.
    if (block) EXPECT_EQ(reads.size(), 5u);
    for (const auto& r : reads) EXPECT_LT(r.llPosition, opening);
    EXPECT_FALSE(h.stream.IsStreamAccepted());
  }
}

// An ADTS frame of 16 bytes and the header of the next one.
std::vector<BYTE> TwoAdtsHeaders() {
  // The frame length is spread over bytes 3 to 5: the low two bits of 0x80 give 0, 0x02 shifted
  // left by three gives 16, and the top three bits of 0x1F give 0. The next header must therefore
  // start at offset 16, or nothing would confirm the first.
  std::vector<BYTE> b = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
  b.resize(16, 0);
  for (BYTE x : {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC}) b.push_back(x);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, GiveUp,
    ::testing::Values(GiveUpCase{"MpegPackStartCode", {0x00, 0x00, 0x01, 0xBA}, ProbeVerdict::kStartCode},
                      GiveUpCase{"AacAdts", TwoAdtsHeaders(), ProbeVerdict::kAdtsHeader}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrailerCase {
  const char* name;
  const char* opening;
  bool isTag;
};
// Cases print by name in test output.
void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

class Trailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(Trailer, OnlyAnExactTagShortensTheData) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10).Id3v1(GetParam().opening));
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  const LONGLONG total = 10 * 417 + 128;
  // 10 frames and the trailer make 4298 bytes; with a tag the data ends at 4170, without one the
  // last 128 bytes count as data.
  EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, GetParam().isTag ? total - 128 : total);
  // The trailer is kept in the buffer whether or not it proves to be a tag. Only the opening's own
  // letters are compared.
  EXPECT_EQ(0, std::memcmp(h.stream.TrailerBuffer(), GetParam().opening, std::strlen(GetParam().opening)));
}

INSTANTIATE_TEST_SUITE_P(Openings, Trailer,
                         ::testing::Values(TrailerCase{"Tag", "TAG", true},
                                           TrailerCase{"LowerCase", "tag", false},
                                           TrailerCase{"TwoLetters", "TA", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The smallest source that a header read can fill. No second frame is there to confirm the header,
// and the stream is accepted all the same.
TEST(StreamProbe, FourByteSourceIsOneHeader) {
  ParserHarness h(StreamBytes().Bytes({0xFF, 0xFB, 0x90, 0x64}));
  ASSERT_EQ(h.Accept(), S_OK);
  const StreamInfo& info = h.stream.GetStreamInfo();
  EXPECT_EQ(info.llDataStart, 0);
  EXPECT_EQ(info.llDataEnd, 4);  // the trailer read before position 0 fails
  EXPECT_EQ(info.nSampleRate, 44100);
  EXPECT_EQ(info.nChannelCount, 2);
  EXPECT_EQ(info.bLowSamplingFreq, 0);
}

// The MPEG-1 frames that follow differ in rate, channels and version, so a probe that read its
// facts from a later header would show here.
TEST(StreamProbe, FactsComeFromTheFirstHeader) {
  ParserHarness h(StreamBytes().Junk(7, 0).Frames(mp3::kMpeg2_22k_64k_Mono, 3).Frames(kFrame, 3));
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  const StreamInfo& info = h.stream.GetStreamInfo();
  EXPECT_EQ(info.llDataStart, 7);
  EXPECT_EQ(info.nSampleRate, 22050);
  EXPECT_EQ(info.nChannelCount, 1);
  EXPECT_EQ(info.bLowSamplingFreq, 1);
}

// The two headers differ from a layer III header in their layer bits alone. Each is passed over as
// 4 bytes of junk, not as a frame with a length, so the data starts at 8.
TEST(StreamProbe, LayerOneAndTwoHeadersArePassedOverLikeJunk) {
  ParserHarness h(StreamBytes().Header(0xFFFD9064).Header(0xFFFF9064).Frames(kFrame, 2));
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 8);
}

TEST(StreamProbe, UnreadableSearchPositionIsSkipped) {
  // The read at the first header fails; the search goes on and finds the next one.
  ParserHarness h(StreamBytes().Junk(10, 0).Frames(kFrame, 3));
  // Position 10 lies past the four opening bytes, where a failed read would refuse the source. In
  // the search an error costs only that position, and the next header is one frame on, at 427.
  h.source->FailReadAt(10, E_FAIL);
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 10 + 417);
}

TEST(StreamProbe, EndOfSourceRefuses) {
  ParserHarness tooShort(StreamBytes().Junk(20, 0));
  EXPECT_EQ(tooShort.stream.ProbeStream(), 1);
  EXPECT_EQ(tooShort.stream.LastProbe().verdict, ProbeVerdict::kSourceEnded);
  // The last position with 4 bytes left in a 20-byte source is 16; at 17 only three remain.
  EXPECT_EQ(tooShort.stream.LastProbe().llPosition, 17);

  // S_FALSE ends the search even where a header would follow.
  ParserHarness cut(StreamBytes().Junk(20, 0).Frames(kFrame, 3));
  cut.source->ShortReadAt(5, 2);
  EXPECT_EQ(cut.stream.ProbeStream(), 1);
  EXPECT_EQ(cut.stream.LastProbe().llPosition, 5);
}

TEST(StreamProbe, RefusalKeepsTheLengthAndLeavesOtherFacts) {
  ParserHarness h(StreamBytes().Junk(100, 0));
  // Six different values, so that a field overwritten or swapped by the refused probe shows up.
  // Only the 4, in llDataEnd, is replaced, by the source's length.
  h.stream.Info() = StreamInfo{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(h.stream.ProbeStream(), 1);
  const StreamInfo& info = h.stream.GetStreamInfo();
  EXPECT_EQ(info.llDataEnd, 100);
  EXPECT_EQ(info.nSampleRate, 1);
  EXPECT_EQ(info.nChannelCount, 2);
  EXPECT_EQ(info.bLowSamplingFreq, 3);
  EXPECT_EQ(info.llDataStart, 5);
  EXPECT_EQ(info.rtDuration, 6);
}

TEST(StreamProbe, TrailerReadFailureAssumesNoTag) {
  ParserHarness h(StreamBytes().Frames(kFrame, 10).Id3v1());
  const LONGLONG total = LONGLONG(h.source->Size());
  // The tag is really there, but its read fails: the probe still succeeds and the 128 tag bytes
  // stay within the data.
  h.source->FailReadAt(total - 128, E_FAIL);
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, total);
}

// The length and the single-byte reads at the start decide whether there is
// anything to search; when they fail, the source is refused.
struct StartFailure {
  const char* name;
  std::function<void(CMemorySource*)> inject;
  ProbeVerdict verdict;
};
// Cases print by name in test output.
void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class StartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailures, Refuse) {
  // Without a fault this source is good: a tag of 10 + 10 bytes, then frames at 20. A refusal can
  // thus come only from the injected failure, which hits the length, the opening bytes, the tag's
  // size bytes or the reader itself.
  ParserHarness h(StreamBytes().Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10}).Junk(10, 0).Frames(kFrame, 3));
  GetParam().inject(h.source);
  EXPECT_EQ(h.Accept(), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(h.stream.LastProbe().verdict, GetParam().verdict);
  for (const auto& r : h.source->Reads()) EXPECT_NE(r.lLength, 4) << "searched after a failure";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailures,
    ::testing::Values(
        StartFailure{"Length", [](CMemorySource* s) { s->FailLength(E_FAIL); }, ProbeVerdict::kLengthFailed},
        StartFailure{"FirstByte", [](CMemorySource* s) { s->FailReadAt(0, E_FAIL); }, ProbeVerdict::kStartUnreadable},
        StartFailure{"ThirdByte", [](CMemorySource* s) { s->FailReadAt(2, E_UNEXPECTED); }, ProbeVerdict::kStartUnreadable},
        StartFailure{"TagSizeByte", [](CMemorySource* s) { s->FailReadAt(8, E_FAIL); }, ProbeVerdict::kStartUnreadable},
        StartFailure{"TagSizeByteEnded", [](CMemorySource* s) { s->ShortReadAt(9, 0); }, ProbeVerdict::kStartUnreadable},
        StartFailure{"NoReader", [](CMemorySource* s) { s->OmitAsyncReader(true); }, ProbeVerdict::kNoReader}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamProbe, TruncatedTagHeaderRefuses) {
  ParserHarness h(StreamBytes().Bytes({'I', 'D', '3', 3, 0, 0, 0}));
  EXPECT_EQ(h.stream.ProbeStream(), 1);
  EXPECT_EQ(h.stream.LastProbe().verdict, ProbeVerdict::kStartUnreadable);
  // The size field takes bytes 6 to 9. Byte 6 is still there, so 7 is the first position that
  // cannot be read.
  EXPECT_EQ(h.stream.LastProbe().llPosition, 7);
}

TEST(StreamProbe, SourceWithoutAnyReaderRefuses) {
  CTestStream stream(nullptr);
  const AM_MEDIA_TYPE mt = StreamType();
  EXPECT_EQ(stream.CheckInputType(&mt), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(stream.LastProbe().verdict, ProbeVerdict::kNoReader);
}

TEST(CheckInputType, OtherTypesAreRefusedWithoutReading) {
  // The first pair has the wrong major type, the second the right major type with a wrong subtype,
  // and the third shows that GUID_NULL does not act as a wildcard.
  const GUID others[][2] = {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio},
                            {MEDIATYPE_Stream, MEDIATYPE_Audio},
                            {GUID_NULL, GUID_NULL}};
  for (const auto& t : others) {
    ParserHarness h(StreamBytes().Frames(kFrame, 3));
    const AM_MEDIA_TYPE mt = StreamType(t[0], t[1]);
    EXPECT_EQ(h.stream.CheckInputType(&mt), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(h.readers.Acquired(), 0);
    EXPECT_TRUE(h.source->Reads().empty());
  }
  ParserHarness h(StreamBytes().Frames(kFrame, 3));
  EXPECT_EQ(h.stream.CheckInputType(nullptr), E_POINTER);
}

TEST(CheckInputType, ProbesOncePerConnection) {
  ParserHarness h(StreamBytes().Frames(kFrame, 3));
  ASSERT_EQ(h.Accept(), S_OK);
  EXPECT_TRUE(h.stream.IsStreamAccepted());
  const auto before = h.source->GetCounts();
  EXPECT_EQ(h.Accept(), S_OK);
  const auto after = h.source->GetCounts();
  EXPECT_EQ(after.syncRead, before.syncRead);
  EXPECT_EQ(after.length, before.length);
  // Not even a reference is taken the second time: the answer comes from the accepted state.
  EXPECT_EQ(after.addRef, before.addRef);
  EXPECT_EQ(h.readers.Acquired(), 1);
  // Another type is still refused while accepted.
  const AM_MEDIA_TYPE other = StreamType(MEDIATYPE_Audio);
  EXPECT_EQ(h.stream.CheckInputType(&other), VFW_E_TYPE_NOT_ACCEPTED);
}

// Every way out of the probe gives back the reference it took.
struct ExitCase {
  const char* name;
  StreamBytes bytes;
  // Left empty where the bytes alone lead to the exit. The test checks for that before the call,
  // since calling an empty std::function throws.
  std::function<void(CMemorySource*)> inject;
  int result;
};
// Cases print by name in test output.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ReaderReference : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ReaderReference, IsReleasedOnEveryWayOut) {
  ParserHarness h(GetParam().bytes);
  if (GetParam().inject) GetParam().inject(h.source);
  const ULONG refs = h.source->RefCount();
  // Counted from here, so that references the harness already holds do not enter the differences.
  const auto before = h.source->GetCounts();
  EXPECT_EQ(h.stream.ProbeStream(), GetParam().result);
  EXPECT_EQ(h.source->RefCount(), refs);
  const auto after = h.source->GetCounts();
  EXPECT_EQ(after.addRef - before.addRef, after.release - before.release);
}

// NoHeader uses 70,000 bytes to run into the search limit, while the 30 bytes of SourceEnded run
// out first. OtherFormat is refused although valid frames follow its four letters.
INSTANTIATE_TEST_SUITE_P(
    Exits, ReaderReference,
    ::testing::Values(
        ExitCase{"Accepted", StreamBytes().Frames(kFrame, 3).Id3v1(), nullptr, 0},
        ExitCase{"StartCode", StreamBytes().Bytes({0, 0, 1, 0xB3}).Frames(kFrame, 1), nullptr, 1},
        ExitCase{"Adts", StreamBytes().Bytes({0xFF, 0xF9, 0x50, 0x80}), nullptr, 1},
        ExitCase{"OtherLayer", StreamBytes().Frames(0xFFFD9064, 3), nullptr, 1},
        ExitCase{"OtherFormat", StreamBytes().Bytes({'f', 'L', 'a', 'C'}).Frames(kFrame, 3), nullptr, 1},
        ExitCase{"SourceEnded", StreamBytes().Junk(30, 1), nullptr, 1},
        ExitCase{"NoHeader", StreamBytes().Junk(70000, 0x20), nullptr, 1},
        ExitCase{"LengthFails", StreamBytes().Frames(kFrame, 3), [](CMemorySource* s) { s->FailLength(E_FAIL); }, 1},
        ExitCase{"ByteReadFails", StreamBytes().Frames(kFrame, 3), [](CMemorySource* s) { s->FailReadAt(1, E_FAIL); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A file still growing (a download, a recording) has no end to read yet: the
// probe takes the stream from its beginning and reads nothing at the end,
// where a read would wait for the whole file; no trailing tag is assumed.
TEST(StreamProbe, AGrowingSourceIsProbedWithoutReadingItsEnd) {
  const mp3::StreamBytes bytes = mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 40).Id3v1();
  const LONGLONG total = LONGLONG(bytes.bytes().size());
  CMediumSource* pSource = CMediumSource::Create(bytes.bytes(), CMediumSource::kPageCache);
  // 40 frames and a tag make 16,808 bytes, of which 8404 can be read so far. The trailer would be
  // at 16,680, so reading it would break the bound checked below.
  const LONGLONG available = total / 2;
  pSource->SetAvailable(available, 0, CMediumSource::PastAvailable::kShortRead);
  ParserHarness h(pSource);
  ASSERT_EQ(h.Accept(), S_OK);
  for (const CMemorySource::ReadRecord& r : h.source->Reads())
    EXPECT_LE(r.llPosition + r.lLength, available) << "read at " << r.llPosition;
  // The data end is the full length, the unread tag included, and -1 says that no tag was found.
  EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, total);
  EXPECT_EQ(h.stream.TrailingTagsFound().llId3v1, -1);
}

// What the probe takes a stream for: a header only where two more frames of
// its stream follow it back to back (or its frames reach the end of the
// data), start codes, AAC and Layer I/II frames only where they are
// confirmed the same way, other formats by their opening bytes, and the
// tags that close a file as the end of its frame data.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/parser/parser_harness.h"
#include "tests/support/id3_tags.h"

// Named: the parser tests are built as one unit, whose anonymous namespace
// other files fill with the same names.
namespace probe_confirm {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;
constexpr BOOL kBothWays[] = {FALSE, TRUE};

std::vector<BYTE> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> bytes(count);
  for (BYTE& b : bytes) b = BYTE(rng());
  return bytes;
}

// An ADTS frame of 16 bytes: the 7-byte header declares the length.
std::vector<BYTE> AdtsFrame() {
  std::vector<BYTE> b = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
  b.resize(16, 0);
  return b;
}

// An MPEG-1 pack header (12 bytes) and the system header's start code.
std::vector<BYTE> PackHeaderAndNext() {
  return {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01, 0x00, 0x00, 0x01, 0xBB};
}

// A RIFF WAVE header with this format tag and a data chunk of dataBytes.
std::vector<BYTE> WaveHeader(BYTE formatTag, uint32_t dataBytes) {
  std::vector<BYTE> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                         formatTag, 0, 2, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'd', 'a', 't', 'a'};
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(dataBytes >> (8 * i)));
  return b;
}

struct ProbeCase {
  const char* name;
  StreamBytes bytes;
  ProbeVerdict verdict;
  LONGLONG llPosition;  // llDataStart when accepted
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeCases : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeCases, TakeOnlyWhatFramesConfirm) {
  const ProbeCase& c = GetParam();
  for (BOOL block : kBothWays) {
    SCOPED_TRACE(block ? "block reads" : "one read at a time");
    ParserHarness h(c.bytes);
    h.stream.UseBlockReads(block);
    EXPECT_EQ(h.Accept(), c.verdict == ProbeVerdict::kAccepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(h.stream.LastProbe().verdict, c.verdict);
    EXPECT_EQ(h.stream.LastProbe().llPosition, c.llPosition);
    if (c.verdict == ProbeVerdict::kAccepted) {
      EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, c.llPosition);
    } else {
      EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, LONGLONG(c.bytes.size()));  // a refusal keeps the length
    }
  }
}

// A tag that says it is shorter than it is: the tail of its picture (a
// JPEG's bytes) sits before the audio.
StreamBytes ShortTagBeforePicture() {
  StreamBytes b;
  b.Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100}).Junk(100, 0);
  std::vector<BYTE> picture = RandomBytes(5000, 7);
  picture[0] = 0xFF, picture[1] = 0xD8, picture[2] = 0xFF, picture[3] = 0xE0;
  return b.Append(picture).Frames(kFrame, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeCases,
    ::testing::Values(
        // Junk before the first frame, of the kinds a collection holds.
        ProbeCase{"RandomJunkBefore", StreamBytes().Append(RandomBytes(20000, 1)).Frames(kFrame, 30),
                  ProbeVerdict::kAccepted, 20000},
        ProbeCase{"ShortTagSizePictureBefore", ShortTagBeforePicture(), ProbeVerdict::kAccepted, 5110},
        ProbeCase{"AdtsLikeWordInJunk",
                  StreamBytes().Junk(50, 0).Bytes({0xFF, 0xF1, 0x50, 0x80}).Junk(50, 0).Frames(kFrame, 3),
                  ProbeVerdict::kAccepted, 104},
        ProbeCase{"StartCodesInJunk",
                  StreamBytes().Junk(50, 7).Bytes({0, 0, 1, 0xBA, 0, 0, 1, 0xC0}).Junk(50, 7).Frames(kFrame, 3),
                  ProbeVerdict::kAccepted, 108},
        ProbeCase{"LoneHeaderInJunk", StreamBytes().Junk(50, 0).Frames(kFrame, 1).Junk(60, 0).Frames(kFrame, 3),
                  ProbeVerdict::kAccepted, 50 + 417 + 60},
        ProbeCase{"TwoFramesThenDamage", StreamBytes().Frames(kFrame, 2).Junk(2, 0).Frames(kFrame, 5),
                  ProbeVerdict::kAccepted, 836},
        // Short streams: their frames reach the end of the data.
        ProbeCase{"OneFrameAndId3v1", StreamBytes().Frames(kFrame, 1).Id3v1(), ProbeVerdict::kAccepted, 0},
        ProbeCase{"TwoFramesCut", StreamBytes().Frames(kFrame, 2).Cut(100), ProbeVerdict::kAccepted, 0},
        // Refusals confirmed by what follows.
        ProbeCase{"AdtsConfirmedAfterJunk",
                  StreamBytes().Junk(100, 0).Append(AdtsFrame()).Append(AdtsFrame()).Frames(kFrame, 3),
                  ProbeVerdict::kAdtsHeader, 100},
        ProbeCase{"PackHeaderConfirmedAfterJunk",
                  StreamBytes().Junk(100, 0x20).Append(PackHeaderAndNext()).Frames(kFrame, 3), ProbeVerdict::kStartCode,
                  100},
        ProbeCase{"SequenceHeaderAtTheStart", StreamBytes().Bytes({0, 0, 1, 0xB3}).Frames(kFrame, 3),
                  ProbeVerdict::kStartCode, 0},
        // Other formats, whatever MP3-like bytes follow their opening.
        ProbeCase{"Mp4", StreamBytes().Bytes({0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}).Frames(kFrame, 5),
                  ProbeVerdict::kOtherFormat, 0},
        ProbeCase{"Matroska", StreamBytes().Bytes({0x1A, 0x45, 0xDF, 0xA3}).Frames(kFrame, 5), ProbeVerdict::kOtherFormat,
                  0},
        ProbeCase{"Ogg", StreamBytes().Bytes({'O', 'g', 'g', 'S', 0, 2}).Frames(kFrame, 5), ProbeVerdict::kOtherFormat, 0},
        ProbeCase{"Flac", StreamBytes().Bytes({'f', 'L', 'a', 'C'}).Frames(kFrame, 5), ProbeVerdict::kOtherFormat, 0},
        ProbeCase{"PcmWave", StreamBytes().Append(WaveHeader(1, 5 * 417)).Frames(kFrame, 5), ProbeVerdict::kOtherFormat,
                  0},
        ProbeCase{"Mp4AfterATag", StreamBytes().Id3v2(20).Bytes({0, 0, 0, 0x20, 'f', 't', 'y', 'p'}).Frames(kFrame, 5),
                  ProbeVerdict::kOtherFormat, 30},
        // A WAVE file of MPEG Layer-3 plays the frames of its data chunk.
        ProbeCase{"Mp3Wave", StreamBytes().Append(WaveHeader(0x55, 5 * 417)).Frames(kFrame, 5), ProbeVerdict::kAccepted,
                  44},
        // Layer I and II streams.
        ProbeCase{"Mpeg1LayerII", StreamBytes().Junk(10, 0).Frame(0xFFFD9064, 522).Frame(0xFFFD9064, 522).Frame(
                                      0xFFFD9064, 522),
                  ProbeVerdict::kOtherLayer, 10},
        ProbeCase{"Mpeg1LayerI", StreamBytes().Frame(0xFFFF9064, 312).Frame(0xFFFF9064, 312).Frame(0xFFFF9064, 312),
                  ProbeVerdict::kOtherLayer, 0},
        ProbeCase{"Mpeg2LayerII", StreamBytes().Frame(0xFFF59064, 522).Frame(0xFFF59064, 522).Frame(0xFFF59064, 522),
                  ProbeVerdict::kOtherLayer, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeConfirm, TheLayerOfARefusedStreamIsReported) {
  ParserHarness h(StreamBytes().Frame(0xFFF59064, 522).Frame(0xFFF59064, 522).Frame(0xFFF59064, 522));
  ASSERT_EQ(h.stream.ProbeStream(), 1);
  EXPECT_EQ(HeaderLayer(h.stream.LastProbe().header), 2);
  EXPECT_EQ(HeaderLsf(h.stream.LastProbe().header), 1);
}

TEST(ProbeConfirm, RandomBytesAreNeverTakenForAStream) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    ParserHarness h(StreamBytes().Append(RandomBytes(300000, seed)));
    EXPECT_EQ(h.Accept(), VFW_E_TYPE_NOT_ACCEPTED);
  }
}

TEST(ProbeConfirm, TheFirstFrameIsConfirmedFromTheWindowWithoutMoreReads) {
  // A clean stream: four single bytes, the window, the trailer; no more.
  ParserHarness h(StreamBytes().Id3v2(100).Frames(kFrame, 50).Id3v1());
  ASSERT_EQ(h.stream.ProbeStream(), 0);
  EXPECT_EQ(h.source->GetCounts().syncRead, 4 + 4 + 1 + 1);
}

TEST(ProbeConfirm, Id3v24FooterIsSteppedOver) {
  // The footer repeats the header's size, 00 00 01 05 here: read as a
  // search position, it is a start code.
  const id3::Bytes tag = id3::TagBuilder(4).Flags(0x10).Frame("TIT2", {0, 'x'}).Padding(121).Build();
  ASSERT_EQ(tag.size(), 153u);
  ASSERT_EQ(tag[8], 1);
  for (BOOL block : kBothWays) {
    ParserHarness h(StreamBytes().Append(tag).Frames(kFrame, 5));
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    EXPECT_EQ(h.stream.GetStreamInfo().llDataStart, 153);
  }
}

// Tags that close the file end the frame data: the index stops there, with
// nothing stepped over and no bytes left unindexed.
struct TrailingCase {
  const char* name;
  std::vector<BYTE> tags;
};
void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<BYTE> Id3v1Block() { return StreamBytes().Id3v1().bytes(); }
std::vector<BYTE> Ape(bool bHeader) { return id3::ApeV2Tag({{"Title", {'A', 'p', 'e'}}}, bHeader); }
std::vector<BYTE> ApeWithoutItsHeader() {
  const std::vector<BYTE> tag = Ape(true);
  return std::vector<BYTE>(tag.begin() + 32, tag.end());
}
std::vector<BYTE> Lyrics3v2() {
  const std::string fields = "LYRICSBEGININD0000210";
  const std::string size = std::to_string(fields.size());
  const std::string block = fields + std::string(6 - size.size(), '0') + size + "LYRICS200";
  return std::vector<BYTE>(block.begin(), block.end());
}
std::vector<BYTE> AppendedId3v2() {
  return id3::TagBuilder(4).Flags(0x10).Frame("TIT2", {0, 'E', 'n', 'd'}).Build();
}

class TrailingTagCases : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingTagCases, EndTheFrameData) {
  for (int count : {10, 2}) {
    SCOPED_TRACE(count);
    StreamBytes bytes = StreamBytes().Frames(kFrame, count);
    const LONGLONG dataEnd = LONGLONG(bytes.size());
    ParserHarness h(bytes.Append(GetParam().tags));
    ASSERT_TRUE(h.Connect());
    EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, dataEnd);
    EXPECT_EQ(h.Entries().size(), size_t(count));
    EXPECT_EQ(h.stream.GapCount(), 0);
    EXPECT_EQ(h.stream.LastIndexStop().llPosition, dataEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailingTagCases,
                         ::testing::Values(TrailingCase{"ApeFooterOnly", Ape(false)},
                                           TrailingCase{"ApeWithHeader", Ape(true)},
                                           // The footer's flags claim a header that is not there.
                                           TrailingCase{"ApeHeaderFlaggedButMissing", ApeWithoutItsHeader()},
                                           TrailingCase{"ApeThenId3v1", Concat({Ape(false), Id3v1Block()})},
                                           TrailingCase{"Id3v1ThenApe", Concat({Id3v1Block(), Ape(false)})},
                                           TrailingCase{"Lyrics3v2ThenId3v1", Concat({Lyrics3v2(), Id3v1Block()})},
                                           TrailingCase{"AppendedId3v2", AppendedId3v2()},
                                           TrailingCase{"AppendedId3v2ThenId3v1",
                                                        Concat({AppendedId3v2(), Id3v1Block()})},
                                           TrailingCase{"AllOfThem", Concat({AppendedId3v2(), Lyrics3v2(),
                                                                             Id3v1Block(), Ape(true)})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingTags, ASizeThatDoesNotHoldLeavesTheBytesToTheData) {
  // An APE footer whose size reaches before the file's start, a Lyrics3v2
  // size without its "LYRICSBEGIN": no tag, the frame data runs to the end.
  std::vector<BYTE> ape = Ape(false);
  ape[ape.size() - 32 + 12] = 0xFF, ape[ape.size() - 32 + 13] = 0xFF;
  std::vector<BYTE> lyrics = Lyrics3v2();
  lyrics[0] = 'X';
  for (const auto& tail : {ape, lyrics}) {
    ParserHarness h(StreamBytes().Frames(kFrame, 5).Append(tail));
    ASSERT_EQ(h.Accept(), S_OK);
    EXPECT_EQ(h.stream.GetStreamInfo().llDataEnd, LONGLONG(h.source->Size()));
  }
}

}  // namespace probe_confirm

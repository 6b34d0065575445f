// The parts of the tools that decide what they print: how the end of an
// index is classified, check's words for a problem, HRESULT names, the run
// bound, the stream's version, and the play sink that records the samples
// and writes their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "parser/frame_header.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/references.h"
#include "tools/bytes_at.h"
#include "tools/check_verdict.h"
#include "tools/container_signature.h"
#include "tools/hresult_name.h"
#include "tools/index_summary.h"
#include "tools/json.h"
#include "tools/play_report.h"
#include "tools/play_sink.h"
#include "tools/stream_report.h"

namespace {

// 417-byte frames of 0.0260625 s (MPEG-1, 44.1 kHz, 128 kbit/s).
StreamInfo Info(LONGLONG llDataEnd, int frames) {
  // Zero-initialised, so the fields not set below, bLowSamplingFreq among them, hold 0 and the
  // stream counts as MPEG-1.
  StreamInfo info = {};
  info.nSampleRate = 44100;
  info.nChannelCount = 2;
  info.llDataStart = 0;
  info.llDataEnd = llDataEnd;
  // In units of 100 ns: ten frames give 2606250. The product is formed in int before the cast, so
  // frames has to stay below 8240.
  info.rtDuration = REFERENCE_TIME(frames * 260625);
  return info;
}

// One row of the table: the first four fields after the name feed the summary, the last three are
// what Finish must return. llDataEnd and llLength are separate because tags after the audio belong
// to the source but not to the data.
struct EndCase {
  const char* name;
  int frames;           // indexed, 417 bytes each from byte 0
  LONGLONG llDataEnd;   // the probe's data end
  LONGLONG llLength;    // the source's length
  IndexStopReport stop;
  const char* reason;
  LONGLONG llPosition;
  LONGLONG llUnindexed;
};
// GoogleTest finds this overload by argument-dependent lookup and prints a row's name in place of
// its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class IndexEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(IndexEnds, AreClassifiedFromTheScanAndTheIndex) {
  const EndCase& c = GetParam();
  CIndexSummary summary(Info(c.llDataEnd, c.frames));
  // The third argument is the time at which the frame ends, counted from the start of the stream,
  // not the frame's own duration: frame 0 ends at 260625, frame 1 at 521250.
  for (int i = 0; i < c.frames; ++i) summary.Add(LONGLONG(i) * 417, 417, REFERENCE_TIME((i + 1) * 260625));
  // The stop report says where and how the scan ended. Finish weighs it against the data end, the
  // source's length and the frames added before it.
  const IndexFacts f = summary.Finish(c.stop, c.llLength);
  EXPECT_STREQ(f.end.reason, c.reason);
  EXPECT_EQ(f.end.llPosition, c.llPosition);
  EXPECT_EQ(f.end.llUnindexed, c.llUnindexed);
  EXPECT_EQ(f.frames, c.frames);
  // With no frame there are no lengths and times to form a rate from, so the NoFrame row leaves
  // the rates unchecked.
  if (c.frames > 0) {
    EXPECT_EQ(f.minRate, 128);
    EXPECT_EQ(f.maxRate, 128);
    // 417 bytes are 3336 bits, and over 0.0260625 s that is 128 kbit/s. The tolerance leaves room
    // for floating-point rounding.
    EXPECT_NEAR(f.meanRate, 128.0, 0.1);
  }
}

// In Damage two frames cover bytes 0 to 834 and the data ends at 3753, so 2919 bytes are
// unindexed. In LastFrameCut ten frames would need 4170 bytes but the data ends at 4160: the last
// frame starts at 3753 and only 407 of its 417 bytes exist, so the position reported is that
// frame's start.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexEnds,
    ::testing::Values(
        EndCase{"ExactEnd", 10, 4170, 4170, {IndexStop::kReadEnded, 4170, S_FALSE}, "end of source", 4170, 0},
        // The resync met the ID3v1 trailer that the probe left out: a normal end.
        EndCase{"Id3v1Trailer", 10, 4170, 4298, {IndexStop::kResyncGaveUp, 4170, S_OK}, "end of source", 4170, 0},
        EndCase{"Damage", 2, 3753, 3753, {IndexStop::kResyncGaveUp, 834, S_OK}, "resync gave up", 834, 2919},
        EndCase{"ReadFailed", 3, 4170, 4170, {IndexStop::kReadFailed, 1251, E_FAIL}, "read failed", 1251, 2919},
        EndCase{"LastFrameCut", 10, 4160, 4160, {IndexStop::kReadEnded, 4170, S_FALSE}, "last frame cut", 3753,
                407},
        EndCase{"NoFrame", 0, 100, 100, {IndexStop::kReadFailed, 0, E_FAIL}, "read failed", 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IndexSummary, BitRatesOfMixedFramesComeFromTheirLengthsAndTimes) {
  // The probe's data end is two bytes short of what is added below, and the byte count must come
  // from the added lengths: 417 + 419 + 1044 = 1880.
  CIndexSummary summary(Info(1878, 0));
  summary.Add(0, 417, 260625);       // 128 kbit/s
  summary.Add(417, 419, 521250);     // 128 kbit/s, two bytes bridged by the resync
  summary.Add(836, 1044, 782250);    // 320 kbit/s
  const IndexFacts f = summary.Finish({IndexStop::kReadEnded, 1880, S_FALSE}, 1880);
  EXPECT_EQ(f.minRate, 128);
  EXPECT_EQ(f.maxRate, 320);
  EXPECT_EQ(f.bytes, 1880);
}

// Frames of every MPEG-1 Layer III rate in turn, each as 417-ish bytes per
// its own time: more length and time pairs than the summary remembers, so
// the remembered ones are replaced and met again.
TEST(IndexSummary, RatesOfManyDifferentFramesAreEachFramesOwn) {
  const LONG rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  CIndexSummary summary(Info(0, 0));
  LONGLONG position = 0;
  double total = 0;
  // Both start outside the range of the rates, so the first frame replaces them.
  LONG lowest = 1000, highest = 0;
  for (int round = 0; round < 3; ++round) {
    for (LONG rate : rates) {
      // The rounds add 14, 9 and 14 frames. The rates from 160 up thus come back in the third
      // round after a whole round without them, while the lower ones recur in each round.
      if (round == 1 && rate > 128) continue;  // the second round stays below 160
      const LONG length = FrameLength(rate, 44100, 0, 0);
      // The sum stays in seconds as a double and is converted only for the call to Add. Rounding
      // each frame's duration to 100 ns first would let the errors pile up in the end times.
      total += FrameDuration(length, rate);
      summary.Add(position, length, REFERENCE_TIME(total * 1e7));
      position += length;
      lowest = std::min(lowest, rate);
      highest = std::max(highest, rate);
    }
  }
  const IndexFacts f = summary.Finish({IndexStop::kReadEnded, position, S_FALSE}, position);
  EXPECT_EQ(f.minRate, lowest);
  EXPECT_EQ(f.maxRate, highest);
}

// The writer's output, read back from a temporary file.
class JsonWriter : public ::testing::Test {
 protected:
  // tmpfile opens the file for both writing and reading, which Written relies on. A fatal failure
  // here makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_NE(m_pFile = std::tmpfile(), nullptr); }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so the pointer can still be null here.
    if (m_pFile != nullptr) std::fclose(m_pFile);
  }
  // Returns what has reached the FILE so far. It flushes the FILE's own buffer but knows nothing
  // of text a CJsonWriter may still hold, so the tests call it after the writer is gone or after a
  // top-level value has ended.
  std::string Written() {
    // C requires a flush or a repositioning between writing to an update stream and reading from
    // it.
    std::fflush(m_pFile);
    std::rewind(m_pFile);
    std::string text;
    char buf[4096];
    // fread returns 0 at the end of the file, which ends the loop. Output longer than 4096 bytes
    // takes several passes, and a short last block is appended at its real length.
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), m_pFile)) > 0;) text.append(buf, n);
    return text;
  }
  FILE* m_pFile = nullptr;
};

TEST_F(JsonWriter, NestsWithTheToolsSeparatorsAndEndsEachTopLevelValueWithALine) {
  {
    // The inner braces destroy the writer before the file is read back.
    CJsonWriter json(m_pFile);
    json.BeginObject();
    json.Key("a");
    json.Integer(1);
    json.Key("list");
    json.BeginArray();
    // Empty containers must come out as [] and {} with nothing inside, and still count as items,
    // so that the value after each gets its comma.
    json.BeginArray();
    json.EndArray();
    json.BeginObject();
    json.EndObject();
    json.Null();
    json.Bool(false);
    json.EndArray();
    json.Key("b");
    json.BeginObject();
    json.Key("c");
    json.Bool(true);
    json.EndObject();
    json.EndObject();
    json.BeginArray();
    json.String("x");
    json.EndArray();
    // A bare number outside a container is a top-level value too, and ends with its own line
    // break.
    json.Integer(7);
  }
  EXPECT_EQ(Written(), "{\"a\": 1, \"list\": [[], {}, null, false], \"b\": {\"c\": true}}\n[\"x\"]\n7\n");
}

TEST_F(JsonWriter, ATopLevelValueIsOnTheStreamAsSoonAsItEnds) {
  // No inner scope ends this writer, so the closing EndObject itself has to pass the text on to
  // the FILE; Written could not fetch it from the writer.
  CJsonWriter json(m_pFile);
  json.BeginObject();
  json.Key("k");
  json.String("v");
  json.EndObject();
  EXPECT_EQ(Written(), "{\"k\": \"v\"}\n");  // while the writer still lives
}

TEST_F(JsonWriter, EscapesStringsAndKeysAndKeepsTheOutputValidUtf8) {
  // The text is a std::string so that the row with a NUL keeps its full length of four bytes.
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\\u007f\\u0000\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\""},  // 2, 3 and 4 bytes
      {"\xff", "\"\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                   // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},       // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
  };
  std::string expected;
  {
    CJsonWriter json(m_pFile);
    for (const Case& c : cases) {
      json.BeginObject();
      json.Key(c.text);
      json.String(c.text);
      json.EndObject();
      // Keys and values go through the same escaping, so the expected form appears twice: the
      // first row gives {"plain": "plain"} and a line break.
      expected += "{" + c.json + ": " + c.json + "}\n";
    }
  }
  EXPECT_EQ(Written(), expected);
}

TEST_F(JsonWriter, WritesNumbersWholeAndFixed) {
  {
    CJsonWriter json(m_pFile);
    json.BeginArray();
    json.Integer(0);
    json.Integer(-42);
    json.Integer(LLONG_MAX);
    json.Integer(LLONG_MIN);
    // The second argument is the number of decimals. With one decimal 127.96 rounds up to 128.0,
    // and with none -0.5 becomes -0, its sign kept.
    json.Double(3600.0651874, 7);
    json.Double(127.96, 1);
    json.Double(-0.5, 0);
    json.Double(1e300, 1);
    // JSON has no notation for NaN or infinity, so both are written as null and the array stays
    // parseable.
    json.Double(NAN, 1);
    json.Double(INFINITY, 1);
    json.EndArray();
  }
  // 1e300 in fixed notation has 301 digits before the point, so with the point, one decimal and
  // the NUL it needs 304 bytes.
  char big[400];
  std::snprintf(big, sizeof(big), "%.1f", 1e300);
  EXPECT_EQ(Written(), std::string("[0, -42, 9223372036854775807, -9223372036854775808, 3600.0651874, 128.0, -0, ") +
                           big + ", null, null]\n");
}

TEST_F(JsonWriter, OutputLongerThanItsBufferComesOutWholeAndInOrder) {
  // One piece of 40,000 characters tests a single long write, while the 5000 numbers before it,
  // 28,888 bytes with their separators, test many short ones. The number after it shows that the
  // order holds.
  const std::string longText(40000, 'z');
  std::string expected = "[";
  {
    CJsonWriter json(m_pFile);
    json.BeginArray();
    for (int i = 0; i < 5000; ++i) {
      json.Integer(i);
      expected += (i ? ", " : "") + std::to_string(i);
    }
    json.String(longText);
    json.Integer(5000);
    json.EndArray();
  }
  expected += ", \"" + longText + "\", 5000]\n";
  EXPECT_EQ(Written(), expected);
}

TEST_F(JsonWriter, APlayReportWithoutSamplesIsComplete) {
  {
    // The last argument holds the bytes of the format, which the report prints as hex in memory
    // order: 0x55, 0x00 become "5500".
    CPlayJson play(m_pFile, "f.mp3", Info(417, 1), {0x55, 0x00});
    EXPECT_FALSE(play.Begun());
    // Nothing has been written up to here, since Begun is still false. End must therefore write
    // the opening part itself before it closes the empty sample list.
    play.End(false);
    EXPECT_TRUE(play.Begun());
  }
  const std::string text = Written();
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(text.rfind("{\"file\": \"f.mp3\", \"accepted\": true, \"stream\": {", 0), 0u) << text;
  EXPECT_NE(text.find("\"format\": \"5500\", \"samples\": [], \"end_of_stream\": false}\n"), std::string::npos) << text;
}

// The bytes of a literal, NULs included, without its terminating NUL.
template <size_t N>
std::vector<BYTE> text(const char (&literal)[N]) {
  // The array's size is used instead of strlen, so a NUL inside the literal does not cut it short.
  // N - 1 leaves out the terminating one.
  return std::vector<BYTE>(literal, literal + N - 1);
}

TEST(ContainerNames, AreToldByTheFirstBytes) {
  struct Case {
    std::vector<BYTE> bytes;
    const char* name;
  };
  // The ADTS rows and the MPEG audio rows both start with sync bits and differ in the two layer
  // bits of the second byte: 00 in 0xF1 and 0xF9, 01 in 0xFB and 0xF3. The ftyp literal is split
  // because the f would otherwise be read as part of the hex escape before it.
  const Case cases[] = {
      {text("RIFF\x24\x40\x00\x00WAVEfmt "), "a RIFF WAVE file"},
      {text("RIFF\x24\x40\x00\x00AVI LIST"), ""},  // RIFF, but no WAVE
      {text("RIFF\x24\x40\x00\x00WAV"), ""},       // too short to tell
      {text("OggS"), "an Ogg file"},
      {text("fLaC\x00"), "a FLAC file"},
      {text("\x00\x00\x00\x20" "ftypM4A "), "an MPEG-4 (ftyp) file"},
      {{0xFF, 0xF1, 0x50, 0x80}, "an AAC ADTS stream"},
      {{0xFF, 0xF9, 0x50, 0x80}, "an AAC ADTS stream"},  // MPEG-2 ADTS
      {{0xFF, 0xFB, 0x90, 0x64}, ""},                    // Layer III
      {{0xFF, 0xF3, 0x80, 0xC4}, ""},                    // MPEG-2 Layer III
      {{0xFF}, ""},
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContainerName(c.bytes.data(), c.bytes.size()), c.name) << c.name << " " << c.bytes.size();
}

// What check says lies where a stream's frames stop: the bytes of the
// place (from byte 0 of a source of them), and how many belong to it.
TEST(BytesAt, TagsStreamsOfOtherFormatsAndJunkAreToldApart) {
  std::vector<BYTE> layer2(417, 0);  // MPEG-1 Layer II, 128 kbit/s, 44.1 kHz: 417 bytes
  layer2[0] = 0xFF, layer2[1] = 0xFD, layer2[2] = 0x80;
  // The second copy puts another header at byte 417, just where the first frame's length says the
  // next one starts.
  std::vector<BYTE> twoLayer2 = layer2;
  twoLayer2.insert(twoLayer2.end(), layer2.begin(), layer2.end());
  const std::vector<BYTE> id3v2 = mp3::StreamBytes().Id3v2(100).bytes();  // 110 bytes
  // The size field, 0x20, counts the 32 bytes after the header but not the header itself, so the
  // tag covers 64 bytes.
  std::vector<BYTE> ape = text("APETAGEX\xD0\x07\x00\x00\x20\x00\x00\x00");
  ape.resize(64, 0);  // a 32-byte header and 32 bytes of items
  // Items, then the footer, whose size counts both.
  std::vector<BYTE> apeFooterOnly(16, 'i');
  // Here the size is 0x30, or 48: 16 bytes of items and the 32-byte footer. A reader that starts
  // at the items has to find the footer behind them to know the tag.
  const std::vector<BYTE> footer = text("APETAGEX\xD0\x07\x00\x00\x30\x00\x00\x00");
  apeFooterOnly.insert(apeFooterOnly.end(), footer.begin(), footer.end());
  // The literal holds only the first 16 bytes of the footer; zeros fill up the rest.
  apeFooterOnly.resize(48, 0);
  std::vector<BYTE> apeThenLyrics = ape;
  const std::vector<BYTE> lyrics = text("LYRICSBEGININD0000211some words000030LYRICS200");
  apeThenLyrics.insert(apeThenLyrics.end(), lyrics.begin(), lyrics.end());
  std::vector<BYTE> id3v1 = text("TAG");
  id3v1.resize(128, ' ');
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    LONGLONG llBytes;  // of the place; the source may hold more
    BytesKind kind;
    const char* found;
  };
  // The first two rows pass the same 110 bytes. A place of 110 is the tag and nothing more, while
  // a place of 3000 leaves 2890 bytes that the tag does not account for, so the kind changes to
  // kTagAndJunk.
  const Case cases[] = {
      {"ID3v2, the whole place", id3v2, 110, BytesKind::kTag, "an ID3v2 tag"},
      {"ID3v2, junk after it", id3v2, 3000, BytesKind::kTagAndJunk, "an ID3v2 tag"},
      {"APEv2", ape, 64, BytesKind::kTag, "an APEv2 tag"},
      {"ID3v1", id3v1, 128, BytesKind::kTag, "an ID3v1 tag"},
      {"Lyrics3", lyrics, LONGLONG(lyrics.size()), BytesKind::kTag, "a Lyrics3 tag"},
      {"Lyrics3 without its end", text("LYRICSBEGIN some words"), 22, BytesKind::kTagAndJunk, "a Lyrics3 tag"},
      {"APEv2 with only its footer", apeFooterOnly, 48, BytesKind::kTag, "an APEv2 tag"},
      {"APEv2, then Lyrics3", apeThenLyrics, LONGLONG(apeThenLyrics.size()), BytesKind::kTag,
       "an APEv2 tag and a Lyrics3 tag"},
      {"MPEG-2 Layer III", mp3::StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 3).bytes(), 624,
       BytesKind::kStream, "MPEG-2 Layer III audio, 22050 Hz"},
      {"Layer II", twoLayer2, 834, BytesKind::kStream, "MPEG-1 Layer II audio, 44100 Hz"},
      // One header that no second one follows is no stream.
      {"a lone header", layer2, 417, BytesKind::kJunk, ""},
      {"a WAV", text("RIFF\x24\x40\x00\x00WAVEfmt "), 16, BytesKind::kStream, "a RIFF WAVE file"},
      {"zeros", std::vector<BYTE>(3000, 0), 3000, BytesKind::kJunk, ""},
  };
  for (const Case& c : cases) {
    // Create hands over one reference and QueryInterface adds another, so both are released at the
    // end of each pass.
    CMemorySource* source = CMemorySource::Create(c.bytes);
    IAsyncReader* reader = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), S_OK);
    const BytesFound found = DescribeBytesAt(reader, 0, c.llBytes);
    // Compared as int so that a failure prints numbers.
    EXPECT_EQ(int(found.kind), int(c.kind)) << c.name;
    EXPECT_EQ(found.name, c.found) << c.name;
    reader->Release();
    source->Release();
  }
}

// check's words for a problem: a header frame's names the counts that
// disagree with the scan and no other, a count it does not declare none.
TEST(CheckProblemText, AHeaderFrameNamesTheCountsThatDisagree) {
  // Builds a problem at byte 0 of 417 bytes, the header frame itself, with its counts attached. A
  // declared count of -1 means that the header does not give it.
  const auto header = [](const char* kind, LONGLONG declaredFrames, LONGLONG indexedFrames, LONGLONG declaredBytes,
                         LONGLONG scannedBytes) {
    CheckProblem p{ProblemKind::kHeaderDisagrees, 0, 417, ""};
    p.counts = HeaderCounts{kind, declaredFrames, indexedFrames, declaredBytes, scannedBytes};
    return p;
  };
  // In the Info rows one pair of counts agrees and is left out; in the Xing row both differ and
  // are joined by a semicolon. The VBRI row has -1 declared bytes, so its 5000 scanned bytes are
  // no disagreement. The gap row sets no counts and is described by its last field.
  const struct {
    CheckProblem problem;
    const char* text;
  } cases[] = {
      {header("Info", 200, 155, 65200, 65200), "header frame disagrees with the scan at byte 0: 417 bytes "
                                               "(Info: 200 frames declared, 155 indexed)"},
      {header("Info", 155, 155, 65200, 68200), "header frame disagrees with the scan at byte 0: 417 bytes "
                                               "(Info: 65200 bytes declared, 68200 scanned)"},
      {header("Xing", 155, 78, 42894, 21707), "header frame disagrees with the scan at byte 0: 417 bytes "
                                              "(Xing: 155 frames declared, 78 indexed; 42894 bytes declared, "
                                              "21707 scanned)"},
      {header("VBRI", 100, 90, -1, 5000), "header frame disagrees with the scan at byte 0: 417 bytes "
                                          "(VBRI: 100 frames declared, 90 indexed)"},
      {CheckProblem{ProblemKind::kGap, 20000, 3000, "junk"}, "gap at byte 20000: 3000 bytes of junk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProblemText(c.problem), c.text);
    EXPECT_STREQ(ProblemKindName(c.problem.kind), c.problem.kind == ProblemKind::kGap ? "gap" : "header_disagrees");
  }
}

// Decimal writes the integer it is given exactly, in the fewest digits.
TEST(DecimalText, DividesExactlyWithoutTrailingZeros) {
  // The text is value divided by 10 to the power of scale: 40750000 at scale 7 is 4.075. For
  // -5000000 the whole part is 0, so the sign has to be written separately. LLONG_MAX needs 19
  // digits, more than a double can hold, so the division must stay in integers.
  const struct {
    long long value;
    int scale;
    const char* text;
  } cases[] = {
      {40750000, 7, "4.075"},         {40749999, 7, "4.0749999"}, {0, 7, "0"},
      {10000000, 7, "1"},             {5, 7, "0.0000005"},        {-5000000, 7, "-0.5"},
      {LLONG_MAX, 7, "922337203685.4775807"},                     {12, 0, "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value, c.scale), c.text) << c.value;
}

TEST(HresultNames, KnownCodesAreNamedAndOthersShown) {
  // The cast in the rows with a hex literal is needed because HRESULT is signed and the literal is
  // not. Error 126, ERROR_MOD_NOT_FOUND, is the 0x7E in the low 16 bits; a code without a known
  // name is shown as hex alone.
  const struct {
    HRESULT hr;
    const char* text;
  } cases[] = {{E_ACCESSDENIED, "0x80070005 E_ACCESSDENIED"},
               {REGDB_E_CLASSNOTREG, "0x80040154 REGDB_E_CLASSNOTREG"},
               {VFW_E_TYPE_NOT_ACCEPTED, "0x8004022A VFW_E_TYPE_NOT_ACCEPTED"},
               {HRESULT(0x8007007E), "0x8007007E HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)"},
               {HRESULT(0x8BADF00D), "0x8BADF00D"}};
  for (const auto& c : cases) EXPECT_EQ(HresultText(c.hr), c.text);
}

TEST(RunBound, FollowsTheDurationUnlessGiven) {
  // A first argument of 0 means that no bound was given. The default is 30 s plus a tenth of the
  // duration, so an unknown duration of 0 leaves the 30 s.
  EXPECT_EQ(RunBoundMs(0, 0), 30000u);
  EXPECT_EQ(RunBoundMs(0, 36000000000LL), 30000u + 360000u);  // one hour: six minutes more
  // A given bound is taken as it is, with nothing added for the duration.
  EXPECT_EQ(RunBoundMs(5000, 36000000000LL), 5000u);
}

TEST(StreamVersion, ComesFromLsfAndTheSampleRate) {
  StreamInfo info = {};
  // lsf is 1 for both MPEG-2 and MPEG-2.5, so only the sample rate separates them: 16000 is the
  // lowest rate of the former and 12000 the highest of the latter.
  const struct {
    LONG lsf, rate;
    const char* name;
  } cases[] = {{0, 44100, "MPEG-1"}, {1, 22050, "MPEG-2"}, {1, 16000, "MPEG-2"}, {1, 12000, "MPEG-2.5"},
               {1, 8000, "MPEG-2.5"}};
  for (const auto& c : cases) {
    info.bLowSamplingFreq = c.lsf;
    info.nSampleRate = c.rate;
    EXPECT_STREQ(MpegVersionName(info), c.name) << c.rate;
  }
}

// The sink keeps the facts of each sample and writes its bytes as it comes;
// samples and ends that arrive while flushing are refused.
TEST(PlaySink, RecordsFactsAndWritesBytesAsTheyArrive) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  CPlaySink* sink = CPlaySink::Create(out);
  // Sends one sample of length bytes of the given fill, with stream and media times of start to
  // start + 10, and returns what the sink answered. length must not exceed the 64 bytes allocated.
  const auto send = [&](LONG length, BYTE fill, LONGLONG start) {
    CMediaSampleDouble* s = CMediaSampleDouble::Create(64);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    for (LONG i = 0; i < length; ++i) p[i] = fill;
    s->SetActualDataLength(length);
    REFERENCE_TIME t0 = start, t1 = start + 10;
    s->SetTime(&t0, &t1);
    s->SetMediaTime(&t0, &t1);
    s->SetSyncPoint(TRUE);
    const HRESULT hr = sink->Receive(s);
    // The test gives up its reference straight after Receive, so the facts read later have to come
    // from the sink's own records.
    DropReference(s);
    return hr;
  };
  EXPECT_EQ(send(3, 0xAA, 0), S_OK);
  // ftell counts bytes still in the FILE's buffer too, so it shows that Receive has written the
  // sample without needing a flush.
  EXPECT_EQ(std::ftell(out), 3);  // written before the next sample
  EXPECT_EQ(sink->BeginFlush(), S_OK);
  // S_FALSE is a refusal, not an error. The 0xBB bytes must appear neither in the file nor among
  // the recorded samples.
  EXPECT_EQ(send(5, 0xBB, 10), S_FALSE);
  EXPECT_EQ(sink->EndOfStream(), S_FALSE);
  // A wait of 0 ms only asks for the state. The end refused during the flush must not have been
  // remembered.
  EXPECT_FALSE(sink->WaitForEndOfStream(0));
  EXPECT_EQ(sink->EndFlush(), S_OK);
  // EndFlush opens the sink again. The sample taken before the flush stays recorded, so this one
  // becomes the second.
  EXPECT_EQ(send(2, 0xCC, 20), S_OK);
  EXPECT_EQ(sink->EndOfStream(), S_OK);
  EXPECT_TRUE(sink->WaitForEndOfStream(0));

  const std::vector<PlayedSample> samples = sink->Samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].lLength, 3);
  EXPECT_EQ(samples[1].llMediaStart, 20);
  EXPECT_TRUE(samples[1].bSyncPoint);
  // The end of the last accepted sample: 20 + 10.
  EXPECT_EQ(sink->PlayedUpTo(), 30);
  EXPECT_FALSE(sink->WriteFailed());
  std::rewind(out);
  // Larger than the five bytes expected, so surplus output would show in the count fread returns.
  BYTE bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, out), 5u);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 5), (std::vector<BYTE>{0xAA, 0xAA, 0xAA, 0xCC, 0xCC}));
  // A remaining count of 0 shows that no reference to the sink is left. It goes before the file is
  // closed because it writes to that file.
  EXPECT_EQ(DropReference(sink), 0u);
  std::fclose(out);
}

}  // namespace

namespace {

// A run that a failed read ended: --json says so instead of a clean end,
// with the error and where, and stderr names both.
TEST(PlayReport, AReadErrorIsShownInsteadOfACleanEnd) {
  // The last field says that the end of the stream was reached. It stays true throughout the test,
  // and the read error alone has to turn the printed value into false.
  PlayReport r = {"cut.mp3", StreamInfo{}, {}, {}, true};
  // The low 16 bits, 0x26, are Win32 error 38, ERROR_HANDLE_EOF.
  r.hrReadError = HRESULT(0x80070026);
  // In units of 100 ns: 123450000 is the 12.345 s that stderr shows, while the JSON keeps the raw
  // number.
  r.rtReadErrorAt = 123450000;
  r.llReadErrorByte = 4170;
  testing::internal::CaptureStdout();
  PrintPlayJson(r);
  const std::string json = testing::internal::GetCapturedStdout();
  EXPECT_NE(json.find("\"end_of_stream\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"read_error\": {\"hresult\": \"0x80070026\", \"name\": "
                      "\"HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)\", \"media_time\": 123450000, \"byte\": 4170}"),
            std::string::npos)
      << json;
  testing::internal::CaptureStderr();
  PrintReadError(r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zarvent play: cut.mp3: reading failed at 12.345 s (byte 4170): 0x80070026 "
            "HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)\n");

  // The same report without the error: the end flag now shows as true, and the read_error key is
  // left out altogether instead of being null.
  r.hrReadError = S_OK;
  testing::internal::CaptureStdout();
  PrintPlayJson(r);
  const std::string clean = testing::internal::GetCapturedStdout();
  EXPECT_NE(clean.find("\"end_of_stream\": true}"), std::string::npos) << clean;
  EXPECT_EQ(clean.find("read_error"), std::string::npos) << clean;
}

}  // namespace

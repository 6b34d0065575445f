// Real encoder output, made by lame and ffmpeg in the test, checked against
// what ffprobe and mp3val say about the same files and against the file's
// own bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/parser/parser_harness.h"
#include "tests/support/shell.h"

namespace {

struct EncoderCase {
  const char* name;
  const char* wavOptions;  // for ffmpeg making the input
  const char* encode;      // %IN% and %OUT% are replaced
  LONG sampleRate;
  LONG channels;
  LONG lsf;
  const char* mp3valVersion;  // as mp3val names it
  bool id3v1;
  bool headerFrame;  // the encoder writes its Xing/Info frame (lame leaves it out where the tag
                     // would not fit the stream's frames)
};
// Cases print by name in test output.
void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

const EncoderCase kCases[] = {
    {"LameStereoPlain", "-ac 2 -ar 44100", "lame --quiet -b 128 %IN% %OUT%", 44100, 2, 0, "MPEG 1 Layer III", false, true},
    {"LameStereoId3v2AndId3v1", "-ac 2 -ar 44100",
     "lame --quiet -b 128 --add-id3v2 --tt 'Zarvent test' --ta Someone %IN% %OUT%", 44100, 2, 0, "MPEG 1 Layer III",
     true, true},
    {"LameStereoId3v1Only", "-ac 2 -ar 44100", "lame --quiet -b 192 --id3v1-only --tt 'Zarvent test' %IN% %OUT%",
     44100, 2, 0, "MPEG 1 Layer III", true, true},
    {"LameJointStereoVbr", "-ac 2 -ar 48000", "lame --quiet -V 2 %IN% %OUT%", 48000, 2, 0, "MPEG 1 Layer III", false, true},
    {"LameMpeg2Mono", "-ac 1 -ar 22050", "lame --quiet -m m -b 64 %IN% %OUT%", 22050, 1, 1, "MPEG 2 Layer III", false, true},
    {"LameMpeg2MonoId3v2Only", "-ac 1 -ar 22050", "lame --quiet -m m -b 32 --id3v2-only --tt Tagged %IN% %OUT%", 22050,
     1, 1, "MPEG 2 Layer III", false, false},
    {"LameMpeg25", "-ac 1 -ar 8000", "lame --quiet -m m -b 16 %IN% %OUT%", 8000, 1, 1, "MPEG 2.5 Layer III", false, false},
    {"FfmpegMpeg2Mono", "-ac 1 -ar 22050", "ffmpeg -loglevel error -y -i %IN% -c:a libmp3lame -b:a 64k %OUT%", 22050,
     1, 1, "MPEG 2 Layer III", false, true},
    {"FfmpegStereoNoTags", "-ac 2 -ar 44100",
     "ffmpeg -loglevel error -y -i %IN% -c:a libmp3lame -b:a 160k -id3v2_version 0 -write_xing 0 %OUT%", 44100, 2, 0,
     "MPEG 1 Layer III", false, false},
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first frame's position from the file's own bytes: after the ID3v2
// tag (10-byte header, 7-bit size bytes, a footer when flagged).
LONGLONG FirstFramePosition(const std::vector<BYTE>& b) {
  if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
  LONGLONG size = 0;
  for (int i = 6; i < 10; ++i) size = size * 128 + (b[i] & 0x7F);
  return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

std::string FfprobeField(const std::string& path, const std::string& field) {
  const auto r = RunCommand("ffprobe -v error -select_streams a:0 -show_entries " + field +
                            " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(path));
  return r.out.substr(0, r.out.find('\n'));
}

class EncoderOutput : public ::testing::TestWithParam<EncoderCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "mp3val"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(dir.Path().empty());
    const std::string wav = dir.File("in.wav");
    mp3 = dir.File("out.mp3");
    ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=523:duration=3' " +
                         std::string(GetParam().wavOptions) + " " + ShellQuote(wav))
                  .exitCode,
              0);
    const std::string encode = Replace(Replace(GetParam().encode, "%IN%", ShellQuote(wav)), "%OUT%", ShellQuote(mp3));
    ASSERT_EQ(RunCommand(encode).exitCode, 0) << encode;
    bytes = ReadFile(mp3);
    ASSERT_GT(bytes.size(), 1000u);
  }
  CTempDir dir{"zarvent-encoder"};
  std::string mp3;
  std::vector<BYTE> bytes;
};

TEST_P(EncoderOutput, ProbeAndIndexAgreeWithTheToolsAndTheBytes) {
  const EncoderCase& c = GetParam();
  std::string error;
  CMemorySource* file = CMemorySource::OpenFile(mp3, &error);
  ASSERT_NE(file, nullptr) << error;
  ParserHarness h(file);
  CTestStream& stream = h.stream;

  const AM_MEDIA_TYPE mt = StreamType();
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  const StreamInfo& info = stream.GetStreamInfo();
  EXPECT_EQ(info.nSampleRate, c.sampleRate);
  EXPECT_EQ(std::to_string(info.nSampleRate), FfprobeField(mp3, "stream=sample_rate"));
  EXPECT_EQ(info.nChannelCount, c.channels);
  EXPECT_EQ(std::to_string(info.nChannelCount), FfprobeField(mp3, "stream=channels"));
  EXPECT_EQ(info.bLowSamplingFreq, c.lsf);

  // lame and ffmpeg open the stream with an Info/Xing frame (unless told
  // not to): the audio begins after it.
  const LONGLONG first = FirstFramePosition(bytes);
  const HeaderFrameFacts& header = stream.HeaderFrame();
  const bool bHeaderFrame = header.kind != HeaderFrameKind::kNone;
  EXPECT_EQ(bHeaderFrame, c.headerFrame);
  EXPECT_EQ(info.llDataStart, first + (bHeaderFrame ? header.lLength : 0));
  if (bHeaderFrame) {
    EXPECT_EQ(header.llPosition, first);
    const std::string frameBytes(bytes.begin() + first, bytes.begin() + info.llDataStart);
    EXPECT_TRUE(frameBytes.find("Info") != std::string::npos || frameBytes.find("Xing") != std::string::npos);
    EXPECT_TRUE(header.bHasLameTag);
    EXPECT_TRUE(header.bTagCrcValid);
  }
  ASSERT_LT(size_t(info.llDataStart + 1), bytes.size());
  EXPECT_EQ(bytes[info.llDataStart], 0xFF);

  // mp3val counts every frame, the Xing/Info frame included, and names the tags.
  const auto val = RunCommand("mp3val " + ShellQuote(mp3));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(val.out, m, std::regex(R"((\d+) MPEG frames \(([^)]*)\)(, \S*)?)"))) << val.out;
  const size_t mp3valFrames = std::stoul(m[1]);
  EXPECT_EQ(m[2].str(), c.mp3valVersion);
  const bool mp3valId3v1 = m[3].str().find("ID3v1") != std::string::npos;
  EXPECT_EQ(mp3valId3v1, c.id3v1);

  const LONGLONG total = LONGLONG(bytes.size());
  const bool tag = total >= 128 && std::memcmp(&bytes[total - 128], "TAG", 3) == 0;
  EXPECT_EQ(tag, c.id3v1);
  EXPECT_EQ(info.llDataEnd, tag ? total - 128 : total);

  ASSERT_TRUE(stream.EnsureFrameIndex());
  size_t frames = 0;
  FrameIndexEntry last = {};
  for (const FrameIndexEntry e : stream.Index()) {
    if (frames > 0) {
      EXPECT_EQ(e.llPosition, last.llPosition + last.lLength);
      EXPECT_GT(e.rtEndTime, last.rtEndTime);
    }
    EXPECT_EQ(bytes[e.llPosition], 0xFF) << e.llPosition;
    last = e;
    ++frames;
  }
  EXPECT_EQ(frames, mp3valFrames - (bHeaderFrame ? 1 : 0));
  ASSERT_GT(frames, 0u);
  // Encoder output is frames back to back up to the trailer.
  EXPECT_EQ(last.llPosition + last.lLength, info.llDataEnd);
  EXPECT_EQ(info.rtDuration, last.rtEndTime);
  // Every frame's samples, to the 100 ns.
  const LONGLONG samplesPerFrame = c.lsf ? 576 : 1152;
  EXPECT_EQ(info.rtDuration, LONGLONG(frames) * samplesPerFrame * 10000000 / c.sampleRate);
  if (bHeaderFrame) {
    EXPECT_TRUE(stream.HeaderFrameFramesAgree());
    EXPECT_TRUE(stream.HeaderFrameBytesAgree());
    // What a host sees until a long file's index is complete: the header
    // frame's count, which is the duration to the 100 ns.
    const DurationEstimate estimate = EstimateDuration(stream.Facts(), 0, info.llDataStart, false);
    EXPECT_EQ(estimate.source, DurationSource::kHeaderFrame);
    EXPECT_EQ(estimate.rtDuration, info.rtDuration);
  }

  // With the header frame's count ffprobe says the same, to its microsecond;
  // without it, it estimates from the bit rate, within a few frames.
  const double seconds = std::stod(FfprobeField(mp3, "format=duration"));
  const double frameSeconds = double(samplesPerFrame) / c.sampleRate;
  EXPECT_NEAR(info.rtDuration / 1e7, seconds, bHeaderFrame ? 1e-6 : 4 * frameSeconds);
  // The input was 3 s of sine: the LAME tag's delay and padding take the
  // frames back to exactly that.
  if (bHeaderFrame) {
    EXPECT_EQ(stream.OriginalSamples(), 3 * c.sampleRate);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EncoderOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Indexed {
  std::vector<std::pair<LONGLONG, LONG>> frames;  // position, length
  std::vector<std::pair<LONGLONG, LONGLONG>> gaps;
  StreamInfo info;
};

Indexed IndexFile(const std::string& path) {
  Indexed out;
  std::string error;
  CMemorySource* file = CMemorySource::OpenFile(path, &error);
  EXPECT_NE(file, nullptr) << error;
  if (file == nullptr) return out;
  ParserHarness h(file);
  EXPECT_TRUE(h.Connect());
  for (const FrameIndexEntry e : h.stream.Index()) out.frames.emplace_back(e.llPosition, e.lLength);
  for (LONG i = 0; i < h.stream.GapCount(); ++i)
    out.gaps.emplace_back(h.stream.Gaps()[i].llPosition, h.stream.Gaps()[i].llBytes);
  out.info = h.stream.GetStreamInfo();
  return out;
}

// Two of lame's files, each with an ID3v2 tag in front and an ID3v1 block
// behind, joined with cat: the index holds both files' audio frames, and one
// gap, the tags between them and the second file's Info frame.
TEST(JoinedEncoderOutput, BothFilesFramesAndTheTagsBetweenAsAGap) {
  for (const char* tool : {"ffmpeg", "lame"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  CTempDir dir{"zarvent-joined"};
  const std::string names[2] = {dir.File("a.mp3"), dir.File("b.mp3")};
  const int seconds[2] = {3, 2};
  for (int i = 0; i < 2; ++i) {
    const std::string wav = dir.File("in.wav");
    ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=523:duration=" +
                         std::to_string(seconds[i]) + "' -ac 2 -ar 44100 " + ShellQuote(wav))
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand("lame --quiet -b 128 --add-id3v2 --tt Part " + ShellQuote(wav) + " " + ShellQuote(names[i]))
                  .exitCode,
              0);
  }
  const std::string joined = dir.File("joined.mp3");
  ASSERT_EQ(RunCommand("cat " + ShellQuote(names[0]) + " " + ShellQuote(names[1]) + " >" + ShellQuote(joined)).exitCode,
            0);
  const Indexed a = IndexFile(names[0]), b = IndexFile(names[1]), j = IndexFile(joined);
  ASSERT_FALSE(a.frames.empty());
  ASSERT_FALSE(b.frames.empty());
  EXPECT_TRUE(a.gaps.empty());
  EXPECT_TRUE(b.gaps.empty());
  const LONGLONG offset = LONGLONG(ReadFile(names[0]).size());
  std::vector<std::pair<LONGLONG, LONG>> expected = a.frames;
  for (const auto& f : b.frames) expected.emplace_back(f.first + offset, f.second);
  EXPECT_EQ(j.frames, expected);
  // From the end of the first file's frames to the second's first frame:
  // the first's ID3v1 block and the second's ID3v2 tag.
  const LONGLONG gapStart = a.info.llDataEnd;
  ASSERT_EQ(j.gaps.size(), 1u);
  EXPECT_EQ(j.gaps[0], std::make_pair(gapStart, offset + b.info.llDataStart - gapStart));
  EXPECT_EQ(j.gaps[0].second, 128 + b.info.llDataStart);
  EXPECT_EQ(j.info.llDataEnd, offset + b.info.llDataEnd);
}

// A gapless album's two tracks from lame, no tags, joined with cat: the
// second track's Info frame follows the first track's last frame at once.
// It is a gap of its own bytes, found from the bytes alone; the frames and
// the time are the two tracks' audio.
TEST(JoinedEncoderOutput, TheSecondTracksInfoFrameIsAGap) {
  for (const char* tool : {"ffmpeg", "lame"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  CTempDir dir{"zarvent-gapless"};
  const std::string names[2] = {dir.File("1.mp3"), dir.File("2.mp3")};
  for (int i = 0; i < 2; ++i) {
    const std::string wav = dir.File("in.wav");
    ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=" + std::to_string(440 + 110 * i) +
                         ":duration=2' -ac 2 -ar 44100 " + ShellQuote(wav))
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand("lame --quiet -V 2 " + ShellQuote(wav) + " " + ShellQuote(names[i])).exitCode, 0);
  }
  const std::string joined = dir.File("album.mp3");
  ASSERT_EQ(RunCommand("cat " + ShellQuote(names[0]) + " " + ShellQuote(names[1]) + " >" + ShellQuote(joined)).exitCode,
            0);
  const std::vector<BYTE> second = ReadFile(names[1]);
  const LONGLONG offset = LONGLONG(ReadFile(names[0]).size());
  // The second file's first frame, from its bytes: "Xing" where MPEG-1
  // stereo's side information ends, and its length from its header.
  ASSERT_GT(second.size(), 40u);
  ASSERT_EQ(std::string(second.begin() + 36, second.begin() + 40), "Xing");
  const LONG infoLength = mp3::LayerThreeFrameLength(MakeFrameHeader(second.data()));
  const Indexed a = IndexFile(names[0]), b = IndexFile(names[1]), j = IndexFile(joined);
  ASSERT_FALSE(a.frames.empty());
  ASSERT_FALSE(b.frames.empty());
  EXPECT_EQ(b.info.llDataStart, infoLength);
  std::vector<std::pair<LONGLONG, LONG>> expected = a.frames;
  for (const auto& f : b.frames) expected.emplace_back(f.first + offset, f.second);
  EXPECT_EQ(j.frames, expected);
  ASSERT_EQ(j.gaps.size(), 1u);
  EXPECT_EQ(j.gaps[0], std::make_pair(offset, LONGLONG(infoLength)));
  EXPECT_EQ(j.info.rtDuration, mp3::FramesTime(LONGLONG(expected.size()), 44100));
}

}  // namespace

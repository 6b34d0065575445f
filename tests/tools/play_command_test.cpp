// zarvent play, run as a program: what it prints and writes for a file, a
// seek, a buffer size, a refused file and bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "tests/support/mp3_frames.h"

namespace {

// "[a, b]" of the times n and m frames of 1152 samples at 44.1 kHz last,
// from a start of base.
std::string Times(int n, int m, long long base = 0) {
  return "[" + std::to_string(base + mp3::FramesTime(n, 44100)) + ", " + std::to_string(base + mp3::FramesTime(m, 44100)) +
         "]";
}

struct Result {
  int status;
  std::string out;
};

// env: assignments for the tool's environment, "NAME=VALUE " each.
Result Play(const std::string& args, const std::string& env = "") {
  const std::string command = env + std::string(ZARVENT_TOOL) + " play " + args + " 2>/dev/null";
  Result r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
  return path;
}

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const uint32_t kFrame = mp3::kMpeg1_44k_128k;

TEST(PlayCommand, JsonReportsEverySampleAndTheEnd) {
  const auto bytes = mp3::StreamBytes().Frames(kFrame, 100).bytes();
  const std::string file = WriteFile("play_100.mp3", bytes);
  const std::string out = testing::TempDir() + "play_100.out";
  const Result r = Play(file + " --json --out " + out);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"stream\": {\"sample_rate\": 44100, \"channels\": 2"), std::string::npos);
  // The byte rate: 41,700 bytes over 100 frames' time, little-endian.
  const unsigned rate = unsigned(41700LL * 10000000 / mp3::FramesTime(100, 44100));
  char format[64];
  std::snprintf(format, sizeof format, "\"format\": \"5500020044ac0000%02x%02x%02x%02x040010000100", rate & 255,
                rate >> 8 & 255, rate >> 16 & 255, rate >> 24);
  EXPECT_NE(r.out.find(format), std::string::npos) << r.out.substr(0, 600);
  EXPECT_EQ(Count(r.out, "\"length\":"), 6u);
  EXPECT_EQ(Count(r.out, "\"discontinuity\": true"), 1u);
  EXPECT_NE(r.out.find("{\"time\": " + Times(0, 19) + ", \"media_time\": " + Times(0, 19) +
                       ", \"length\": 7923, \"discontinuity\": true, \"sync_point\": true, \"preroll\": false}"),
            std::string::npos);
  EXPECT_NE(r.out.find("\"media_time\": " + Times(95, 100) + ", \"length\": 2085"), std::string::npos);
  EXPECT_NE(r.out.find("\"end_of_stream\": true}"), std::string::npos);
  EXPECT_EQ(ReadFile(out), bytes);
}

// Two files joined: the samples stop at the gap between them, the first
// sample after it is marked, and --out holds the frames without the tags.
TEST(PlayCommand, JsonMarksTheDiscontinuityAfterAGap) {
  const auto first = mp3::StreamBytes().Frames(kFrame, 10);
  const auto second = mp3::StreamBytes().Frames(kFrame, 10);
  auto joined = mp3::StreamBytes().Frames(kFrame, 10).Id3v1().Id3v2(100).Frames(kFrame, 10).bytes();
  const std::string file = WriteFile("play_joined.mp3", joined);
  const std::string out = testing::TempDir() + "play_joined.out";
  const Result r = Play(file + " --json --out " + out);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, "\"length\":"), 2u) << r.out;
  EXPECT_NE(r.out.find("{\"time\": " + Times(0, 10) + ", \"media_time\": " + Times(0, 10) +
                       ", \"length\": 4170, \"discontinuity\": true"),
            std::string::npos)
      << r.out;
  // The gap takes no time: the second part's ten frames end at twenty's.
  EXPECT_NE(r.out.find("{\"time\": " + Times(10, 20) + ", \"media_time\": " + Times(10, 20) +
                       ", \"length\": 4170, \"discontinuity\": true"),
            std::string::npos)
      << r.out;
  auto frames = first.bytes();
  frames.insert(frames.end(), second.bytes().begin(), second.bytes().end());
  EXPECT_EQ(ReadFile(out), frames);
}

TEST(PlayCommand, SeekAndCapacity) {
  const auto bytes = mp3::StreamBytes().Frames(kFrame, 1000).bytes();
  const std::string file = WriteFile("play_1000.mp3", bytes);
  struct Case {
    std::string args;
    std::string expected;
  };
  const Case cases[] = {
      {"--seek 5s", "{\"time\": " + Times(0, 19) + ", \"media_time\": " + Times(0, 19, 50000000) + ", \"length\": 7923"},
      {"--seek 50000000u", "\"media_time\": " + Times(0, 19, 50000000)},
      {"--seek 0:05", "\"media_time\": " + Times(0, 19, 50000000)},
      {"--seek 0:00:05.0", "\"media_time\": " + Times(0, 19, 50000000)},
      {"--capacity 1000", "{\"time\": " + Times(0, 2) + ", \"media_time\": " + Times(0, 2) + ", \"length\": 834"},
  };
  for (const Case& c : cases) {
    const Result r = Play(file + " --json " + c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out.substr(0, 600);
    EXPECT_NE(r.out.find("\"end_of_stream\": true"), std::string::npos) << c.args;
  }
  const Result human = Play(file);
  EXPECT_EQ(human.status, 0);
  EXPECT_NE(human.out.find("samples:       53"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("bytes:         417000"), std::string::npos) << human.out;
}

TEST(PlayCommand, RefusalsAndBadArguments) {
  const std::string junk = WriteFile("play_junk.bin", std::vector<BYTE>(3000, 0x20));
  const Result refused = Play(junk + " --json");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("\"accepted\": false"), std::string::npos);
  const std::string file = WriteFile("play_10.mp3", mp3::StreamBytes().Frames(kFrame, 10).bytes());
  EXPECT_EQ(Play("").status, 2);
  // Several files play one after the other, but one --out cannot take them all.
  EXPECT_EQ(Play(file + " " + file + " --out " + testing::TempDir() + "play_two.out").status, 2);
  // A seek names its unit, and lies within the stream.
  for (const char* args : {"--seek", "--seek 12.5", "--seek 50000000", "--seek -1s", "--seek -1u", "--seek 1e300s",
                           "--seek 9223372036854775808u", "--seek 1:60", "--seek 1:5", "--seek 1:00:60.5",
                           "--seek 0:01.12345678", "--seek 5x", "--seek 1.s",
                           "--capacity 0", "--capacity x", "--out", "--frames",
                           // the native target has no decoder
                           "--decode out.wav", "--decode"})
    EXPECT_EQ(Play(file + " " + args).status, 2) << args;
  EXPECT_EQ(Play(testing::TempDir() + "does-not-exist.mp3").status, 2);
}

// A file larger than the scan's first window is indexed on a thread of
// its own as its input connects (and, with ZARVENT_INDEX_IN_BACKGROUND=1,
// the connection does not wait even for that window): the arguments are
// checked against the whole index all the same, the largest frame and the
// duration, and the report gives that duration.
TEST(PlayCommand, ALongFileIsCheckedAgainstItsWholeIndex) {
  const int frames = 2000;  // 834,000 bytes
  const std::string file = WriteFile("play_long.mp3", mp3::StreamBytes().Frames(kFrame, frames).bytes());
  const std::string end = std::to_string(mp3::FramesTime(frames, 44100));
  for (const char* env : {"", "ZARVENT_INDEX_IN_BACKGROUND=1 "}) {
    const Result whole = Play(file + " --json --capacity 417", env);
    EXPECT_EQ(whole.status, 0) << env;
    EXPECT_NE(whole.out.find("\"duration\": " + end + ", "), std::string::npos) << env << whole.out.substr(0, 600);
    EXPECT_NE(whole.out.find("\"media_time\": " + Times(frames - 1, frames)), std::string::npos) << env;
    EXPECT_EQ(Play(file + " --json --capacity 416", env).status, 2) << env;
    const Result last = Play(file + " --json --seek " + end + "u", env);
    EXPECT_EQ(last.status, 0) << env << last.out.substr(0, 600);
    // The seek to the end itself plays the last frame, from there.
    EXPECT_NE(last.out.find("\"media_time\": " + Times(0, 1, mp3::FramesTime(frames, 44100))), std::string::npos)
        << env;
    EXPECT_EQ(Play(file + " --json --seek " + std::to_string(mp3::FramesTime(frames, 44100) + 1) + "u", env).status, 2)
        << env;
  }
}

// A seek past the stream's end is a usage error that gives the duration,
// as the stream's own report has it; one at the very end is not.
TEST(PlayCommand, SeekPastTheEnd) {
  const std::string file = WriteFile("play_end.mp3", mp3::StreamBytes().Frames(kFrame, 10).bytes());
  const Result whole = Play(file + " --json");
  const std::string key = "\"duration\": ";
  const size_t at = whole.out.find(key);
  ASSERT_NE(at, std::string::npos) << whole.out;
  const long long duration = std::stoll(whole.out.substr(at + key.size()));
  const Result past = Play(file + " --json --seek " + std::to_string(duration + 1) + "u");
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.out.find("past the end: the stream lasts"), std::string::npos) << past.out;
  EXPECT_NE(past.out.find("(" + std::to_string(duration) + "u)"), std::string::npos) << past.out;
  EXPECT_EQ(Play(file + " --json --seek 99s").status, 2);
  EXPECT_EQ(Play(file + " --json --seek " + std::to_string(duration) + "u").status, 0);
}

}  // namespace

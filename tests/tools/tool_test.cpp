// The zarvent tool's probe and index commands, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <string>

#include "tests/support/id3_tags.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/shell.h"

namespace {

// The build passes the path of the tool in as a macro.
const std::string kTool = ZARVENT_TOOL_PATH;

// Binary mode keeps a byte 0x0A from being translated on platforms that do so, which would shift
// the positions that the tests expect.
void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// args goes to the shell as it stands, so callers quote their paths themselves. stderr is dropped,
// and out then holds only what the command prints on stdout.
CommandResult Zarvent(const std::string& args) { return RunCommand(ShellQuote(kTool) + " " + args + " 2>/dev/null"); }

// What index --json says of the file: its report up to the gaps (the
// "stream" object closed), and the duration in it.
std::string IndexedFacts(const std::string& file, long long* pDuration) {
  const std::string out = Zarvent("index --json " + ShellQuote(file)).out;
  // The closing quote in the pattern keeps it from matching "duration_seconds". The first match is
  // the stream's own duration, since the one inside at_connect comes later. The pattern is 12
  // characters long, so the number starts at at + 12, and stoll stops at the comma behind it.
  const size_t at = out.find("\"duration\": ");
  *pDuration = at == std::string::npos ? -1 : std::stoll(out.substr(at + 12));
  // Without a header_frame key rfind returns npos, and the output comes back whole.
  return out.substr(0, out.rfind(", \"header_frame\": "));
}

// h:mm:ss.fff, truncated to the millisecond, as the reports print times.
std::string Clock(long long rt) {
  char text[64];
  // 10,000 units of 100 ns make a millisecond, and integer division drops the rest: 783673 gives
  // 78, shown as 0:00:00.078.
  const long long ms = rt / 10000;
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// The seconds of rt, exact, without trailing zeros: 4.0489795, 4.
std::string Seconds(long long rt) {
  char digits[32];
  // The fraction is padded to seven digits, otherwise 40489795 would read 4.489795 instead of
  // 4.0489795.
  std::snprintf(digits, sizeof digits, "%lld.%07lld", rt / 10000000, rt % 10000000);
  std::string s = digits;
  // The point stops the search, so zeros before it survive: 100000000 becomes 10.0000000, then
  // "10." and, with the point removed below, 10.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// GoogleTest builds a new fixture object for each test, so each has a CTempDir of its own.
class Tool : public ::testing::Test {
 protected:
  CTempDir dir{"zarvent-tool"};
};

TEST_F(Tool, ProbeJsonOfAnAcceptedStream) {
  const std::string file = dir.File("ten.mp3");
  // Five zero bytes move the first frame to byte 5, and ten frames of 417 bytes end at 4175. The
  // ID3v1 block after them must not count as data.
  WriteFile(file, mp3::StreamBytes().Junk(5, 0).Frames(mp3::kMpeg1_44k_128k, 10).Id3v1().bytes());
  // The option stands after the file here and before it in other tests: the tool takes both
  // orders.
  const auto r = Zarvent("probe " + ShellQuote(file) + " --json");
  EXPECT_EQ(r.exitCode, 0);
  // The stream's facts are the index's, duration and bit rates included.
  long long duration = 0;
  const std::string facts = IndexedFacts(file, &duration);
  EXPECT_EQ(facts.find("{\"file\": \"" + file +
                       "\", \"accepted\": true, \"stream\": {\"sample_rate\": 44100, \"channels\": 2, \"lsf\": 0, "
                       "\"data_start\": 5, \"data_end\": 4175, \"duration\": "),
            0u)
      << facts;
  // The whole output is compared, so an added, missing or reordered key fails the test. probe has
  // to repeat the facts of index character for character before its own keys.
  EXPECT_EQ(r.out, facts + ", \"first_frame\": {\"position\": 5, \"bit_rate\": 128, \"free_format\": null}, "
                           // The stream opens with audio: no header frame.
                           "\"header_frame\": null, \"gaps\": [], "
                           // The zero genre byte of the ID3v1 block is genre 0.
                           "\"tags\": {\"genre\": \"Blues\"}}\n");
}

TEST_F(Tool, ProbeTextNamesTheStream) {
  const std::string file = dir.File("low.mp3");
  // The tag takes 10 + 20 bytes, so audio starts at byte 30. A frame of 8 kbit/s at 8000 Hz is 576
  // samples, or 72 ms and 72 bytes, and four of them end at 318.
  WriteFile(file, mp3::StreamBytes().Id3v2(20).Frames(mp3::kMpeg25_8k_8k_Mono, 4).Id3v1().bytes());
  const auto r = Zarvent("probe " + ShellQuote(file));
  EXPECT_EQ(r.exitCode, 0);
  // The duration as index has it, to the millisecond below.
  long long duration = 0;
  // Called only for the duration; the facts it returns are not needed here.
  IndexedFacts(file, &duration);
  // The file fits the scan's first window: a host connecting it sees the
  // index's duration too.
  const std::string time = Clock(duration) + " (" + std::to_string(duration) + " x 100 ns, indexed)";
  EXPECT_EQ(r.out, file + ": accepted\n"
                          "  first frame:  byte 30 (MPEG-2.5 Layer III, lsf 1, 8 kbit/s)\n"
                          "  sample rate:  8000 Hz\n"
                          "  duration:     " + time + "\n"
                          "  at connect:   " + time + "\n"
                          "  channels:     1\n"
                          "  data ends at: byte 318 (an ID3v1 trailer follows)\n"
                          "  gaps:         0 (0 bytes skipped)\n"
                          "  genre:        Blues\n");
}

TEST_F(Tool, IndexJsonListsTheFramesInOrderOnlyWithFrames) {
  const std::string file = dir.File("three.mp3");
  WriteFile(file, mp3::StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 3).bytes());
  // 576 samples a frame at 22,050 Hz; the mean rate is the bytes over that.
  const auto end = [](int n) { return std::to_string(mp3::FramesTime(n, 22050)); };
  char mean[32];
  const std::string seconds = Seconds(mp3::FramesTime(3, 22050));
  // 624 bytes are 4992 bits over about 0.0784 s, which gives 63.7. The mean lies below the nominal
  // 64 because each frame is cut to 208 whole bytes where 64 kbit/s would need 208.98.
  std::snprintf(mean, sizeof mean, "%.1f", 624 * 8 / (double(mp3::FramesTime(3, 22050)) / 1e7) / 1000);
  const std::string facts = "{\"file\": \"" + file +
                            "\", \"accepted\": true, \"stream\": {\"sample_rate\": 22050, \"channels\": 1, \"lsf\": 1, "
                            "\"data_start\": 0, \"data_end\": 624, \"duration\": " + end(3) + ", \"version\": \"MPEG-2\", "
                            "\"layer\": 3, \"duration_seconds\": " + seconds + ", \"time_base\": \"1/10000000\", "
                            "\"duration_source\": \"indexed\", \"at_connect\": {\"duration\": " + end(3) +
                            ", \"duration_seconds\": " + seconds + ", \"source\": \"indexed\"}, "
                            "\"frame_count\": 3, \"bit_rate\": {\"min\": 64, \"max\": 64, \"mean\": " + mean + "}, "
                            "\"end\": {\"reason\": \"end of source\", \"position\": 624, \"unindexed_bytes\": 0}}, "
                            "\"header_frame\": null, \"gaps\": []";
  // Each row of the table is the frame's position, its length and the time at which it ends, so
  // the third row's time equals the stream's duration.
  const auto table = Zarvent("index --json --frames " + ShellQuote(file));
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.out, facts + ", \"frames\": [[0, 208, " + end(1) + "], [208, 208, " + end(2) + "], [416, 208, " +
                           end(3) + "]]}\n");
  const auto plain = Zarvent("index --json " + ShellQuote(file));
  EXPECT_EQ(plain.exitCode, 0);
  // Without --frames the key is missing altogether, rather than present with an empty list.
  EXPECT_EQ(plain.out, facts + "}\n");
}

TEST_F(Tool, IndexSummaryAndTable) {
  const std::string file = dir.File("mixed.mp3");
  // Two frames of 417 bytes and one of 1044 make the 1878 bytes expected below. The 320 kbit/s
  // frame is longer in bytes but equally long in time.
  WriteFile(file, mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 2).Frames(mp3::kMpeg1_44k_320k, 1).bytes());
  const auto summary = Zarvent("index " + ShellQuote(file));
  EXPECT_EQ(summary.exitCode, 0);
  EXPECT_NE(summary.out.find("frames:        3\n"), std::string::npos) << summary.out;
  // Three frames of 1152 samples, whatever their bit rates.
  const std::string three = std::to_string(mp3::FramesTime(3, 44100));
  EXPECT_NE(summary.out.find("  duration:      0:00:00.078 (" + three + " x 100 ns, indexed)\n"
                             "  at connect:    0:00:00.078 (" + three + " x 100 ns, indexed)\n"),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("bytes indexed: 1878 (bytes 0 to 1878)"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("bit rate:      128 to 320 kbit/s"), std::string::npos) << summary.out;
  // Without --frames the word must not appear at all in the output.
  EXPECT_EQ(summary.out.find("position"), std::string::npos);
  const auto table = Zarvent("index " + ShellQuote(file) + " --frames");
  // The columns are the frame's number counted from 1, its position (2 x 417 = 834), its length
  // and its end time, both raw and as a clock.
  EXPECT_NE(table.out.find("        3          834   1044         " + three + "    0:00:00.078"), std::string::npos)
      << table.out;
}

// Files whose frames reach past the scan's first window (256 KiB): a host
// connecting one sees an estimate until its index is complete, and probe
// and index say which beside the index's own duration. The header frames
// declare 900 frames where there are 800, in the file's bytes: a host
// takes their count.
TEST_F(Tool, AtConnectIsWhatAHostSeesOfALongFile) {
  const uint32_t k128 = mp3::kMpeg1_44k_128k, k320 = mp3::kMpeg1_44k_320k;
  mp3::XingFields xing;
  xing.word = "Xing";
  xing.frames = 900;
  // The 800 audio frames and the header frame itself, 801 x 417 bytes. Only the frame count is
  // made to disagree with the file.
  xing.bytes = 801 * 417;
  // 417-byte frames read up to frame 628 (at 261,876, its first 40 bytes)
  // within the window: frames 0 to 627 visible, 261,876 bytes; the other
  // 72 of 417 bytes and 300 of 1044 at that rate, to the nearest frame.
  const long long rest = 72 * 417 + 300 * 1044;
  // In rates.mp3 the unseen 343,224 bytes count as 823 frames of 417 bytes, so a host expects 628
  // + 823 = 1451 frames where there are 1000. Adding 417 / 2 before the integer division rounds to
  // the nearest. short.mp3 has 250,200 bytes, fewer than the 262,144 of the window, so its index
  // is complete at once.
  const struct {
    const char* name;
    mp3::StreamBytes bytes;
    int frames;
    long long atConnect;  // frames
    const char* source;
  } cases[] = {
      {"xing.mp3", mp3::StreamBytes().XingFrame(k128, xing).Frames(k128, 800), 800, 900,
       "estimated from the Xing header"},
      {"vbri.mp3", mp3::StreamBytes().VbriFrame(k128, 900, 801 * 417).Frames(k128, 800), 800, 900,
       "estimated from the VBRI header"},
      {"rates.mp3", mp3::StreamBytes().Frames(k128, 700).Frames(k320, 300), 1000, 628 + (rest + 417 / 2) / 417,
       "estimated from the bit rate"},
      {"short.mp3", mp3::StreamBytes().Frames(k128, 600), 600, 600, "indexed"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message from this pass, as the expectations below do not
    // print it.
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.name);
    WriteFile(file, c.bytes.bytes());
    // The Xing or VBRI frame carries no audio and is not counted: the indexed duration is that of
    // 800 frames, the one at connect that of the 900 declared.
    const long long duration = mp3::FramesTime(c.frames, 44100), atConnect = mp3::FramesTime(c.atConnect, 44100);
    const auto json = Zarvent("probe --json " + ShellQuote(file));
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("\"duration\": " + std::to_string(duration) + ", "), std::string::npos) << json.out;
    // The duration that index measured and the one a host is given stand side by side, each with
    // its own source, so an estimate cannot pass for the indexed value.
    EXPECT_NE(json.out.find("\"time_base\": \"1/10000000\", \"duration_source\": \"indexed\", \"at_connect\": "
                            "{\"duration\": " + std::to_string(atConnect) + ", \"duration_seconds\": " +
                            Seconds(atConnect) + ", \"source\": \"" + c.source + "\"}, \"frame_count\": " +
                            std::to_string(c.frames) + ", "),
              std::string::npos)
        << json.out;
    const auto text = Zarvent("index " + ShellQuote(file));
    EXPECT_NE(text.out.find("  duration:      " + Clock(duration) + " (" + std::to_string(duration) +
                            " x 100 ns, indexed)\n  at connect:    " + Clock(atConnect) + " (" +
                            std::to_string(atConnect) + " x 100 ns, " + c.source + ")\n"),
              std::string::npos)
        << text.out;
  }
}

// Two files joined with an ID3v1 block and an ID3v2 tag between them: one
// gap, which probe and index show in words and in JSON.
TEST_F(Tool, GapsInTextAndJson) {
  const std::string file = dir.File("joined.mp3");
  // Five frames end at 5 x 417 = 2085. The ID3v1 block is 128 bytes and the tag 10 + 90, so the
  // gap is 228 bytes, the second part starts at 2313 and the file ends at 4398.
  WriteFile(file, mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 5).Id3v1().Id3v2(90).Frames(mp3::kMpeg1_44k_128k, 5)
                      .bytes());
  const auto probe = Zarvent("probe " + ShellQuote(file));
  EXPECT_NE(probe.out.find("  gaps:         1 (228 bytes skipped)\n"), std::string::npos) << probe.out;
  const auto probeJson = Zarvent("probe --json " + ShellQuote(file));
  // Neither tag lies where a file's tags are read: the file has none.
  EXPECT_NE(probeJson.out.find("}, \"header_frame\": null, \"gaps\": [{\"position\": 2085, \"bytes\": 228}], \"tags\": {}}\n"),
            std::string::npos)
      << probeJson.out;
  const auto index = Zarvent("index " + ShellQuote(file));
  EXPECT_NE(index.out.find("  frames:        10\n"), std::string::npos) << index.out;
  // 4170 is the sum of the ten frames' lengths, while the range in brackets runs to the end of the
  // last frame and so includes the gap.
  EXPECT_NE(index.out.find("  bytes indexed: 4170 (bytes 0 to 4398)\n"), std::string::npos) << index.out;
  EXPECT_NE(index.out.find("  gaps:          1 (228 bytes skipped)\n"), std::string::npos) << index.out;
  EXPECT_NE(index.out.find("  index ends:    end of source at byte 4398\n"), std::string::npos) << index.out;
  const auto indexJson = Zarvent("index --json --frames " + ShellQuote(file));
  // The list of gaps comes before the table, and the frame rows carry no mark of their own for a
  // gap.
  EXPECT_NE(indexJson.out.find("\"gaps\": [{\"position\": 2085, \"bytes\": 228}], \"frames\": [[0, 417, "),
            std::string::npos)
      << indexJson.out;
  // The sixth frame, the first after the gap, ends at six frames' time.
  EXPECT_NE(indexJson.out.find("[2313, 417, " + std::to_string(mp3::FramesTime(6, 44100)) + "]"), std::string::npos)
      << indexJson.out;
  // Without --frames the gaps close the record.
  const auto indexFacts = Zarvent("index --json " + ShellQuote(file));
  EXPECT_NE(indexFacts.out.find("}, \"header_frame\": null, \"gaps\": [{\"position\": 2085, \"bytes\": 228}]}\n"),
            std::string::npos)
      << indexFacts.out;
}

TEST_F(Tool, FileNamesAreEscapedInJson) {
  // The name holds a quote, a backslash and a tab, each of which JSON has to escape. ShellQuote
  // brings them through the shell unchanged.
  const std::string file = dir.File("a \"quoted\" \\ name\t.mp3");
  WriteFile(file, mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 2).bytes());
  const auto r = Zarvent("probe --json " + ShellQuote(file));
  EXPECT_EQ(r.exitCode, 0);
  // Only the file's own name is written in escaped form here; the directory's path is inserted as
  // it is, so it must contain nothing that JSON escapes.
  EXPECT_EQ(r.out.find("{\"file\": \"" + dir.Path() + "/a \\\"quoted\\\" \\\\ name\\t.mp3\", \"accepted\": true"), 0u)
      << r.out;
}

TEST_F(Tool, RefusalSaysWhy) {
  const std::string file = dir.File("program.mpg");
  // 00 00 01 BA is the pack header that opens an MPEG program stream.
  WriteFile(file, mp3::StreamBytes().Bytes({0, 0, 1, 0xBA}).Junk(100, 0).bytes());
  const auto r = Zarvent("probe --json " + ShellQuote(file));
  // A refusal is an answer, not a failure to run: the status is 1, and the JSON record with the
  // reason still goes to stdout.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "{\"file\": \"" + file +
                       "\", \"accepted\": false, \"reason\": \"MPEG start code 00 00 01 at byte 0: a system or "
                       "video stream\"}\n");
  EXPECT_EQ(Zarvent("index " + ShellQuote(file)).exitCode, 1);
}

TEST_F(Tool, TrailingTagsEndTheDataAndTheirItemsAreRead) {
  const std::string file = dir.File("ape.mp3");
  const std::vector<BYTE> ape = id3::ApeV2Tag({{"Title", {'A', 'p', 'e', ' ', 'T', 'i', 't', 'l', 'e'}}}, false);
  // The APE tag lies between the audio and the ID3v1 block, so finding the end of the data means
  // stepping back over both, to 10 x 417 = 4170.
  WriteFile(file, mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 10).Append(ape).Id3v1().bytes());
  const auto probe = Zarvent("probe " + ShellQuote(file));
  EXPECT_EQ(probe.exitCode, 0);
  EXPECT_NE(probe.out.find("  data ends at: byte 4170 (an APEv2 tag and an ID3v1 trailer follow)\n"), std::string::npos)
      << probe.out;
  EXPECT_NE(probe.out.find("Ape Title"), std::string::npos) << probe.out;
  const auto index = Zarvent("index --json " + ShellQuote(file));
  EXPECT_EQ(index.exitCode, 0);
  // The tags count neither as unindexed bytes nor as an early stop; the index ends normally where
  // the audio does.
  EXPECT_NE(index.out.find("\"end\": {\"reason\": \"end of source\", \"position\": 4170, \"unindexed_bytes\": 0}"),
            std::string::npos)
      << index.out;
}

TEST_F(Tool, RefusalsNameWhatTheFileIs) {
  // The Layer II row has three frames back to back, so the stream itself is plain to see and only
  // its layer is wrong. In the other two rows five good MP3 frames follow the signature, so the
  // first bytes have to decide before a search for frames could accept the file.
  const struct {
    const char* name;
    mp3::StreamBytes bytes;
    const char* reason;
  } cases[] = {
      {"layer2.mp3",
       mp3::StreamBytes().Frame(0xFFFD9064, 522).Frame(0xFFFD9064, 522).Frame(0xFFFD9064, 522),
       "refused: MPEG-1 Layer II audio, not Layer III (frames from byte 0)\n"},
      {"video.webm", mp3::StreamBytes().Bytes({0x1A, 0x45, 0xDF, 0xA3}).Frames(mp3::kMpeg1_44k_128k, 5),
       "refused: a Matroska/WebM file, not MPEG audio\n"},
      {"song.m4a",
       mp3::StreamBytes().Bytes({0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '}).Frames(
           mp3::kMpeg1_44k_128k, 5),
       "refused: an MPEG-4 (ftyp) file, not MPEG audio\n"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File(c.name);
    WriteFile(file, c.bytes.bytes());
    const auto r = Zarvent("probe " + ShellQuote(file));
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.out, file + ": " + c.reason);
  }
}

// Files that are no MP3 at all get a clear answer, never a crash.
struct OddFile {
  // The name also picks what the test creates under that path. says must occur in the output of
  // both commands, in text and in JSON.
  const char* name;
  int exitCode;  // -1: accepted or refused, whichever the bytes give
  const char* says;
};
// Cases print by name in test output.
void PrintTo(const OddFile& c, std::ostream* os) { *os << c.name; }

// Tool is already a ::testing::Test, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class OddFiles : public Tool, public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddFiles, AnswerClearly) {
  const std::string name = GetParam().name;
  // For a name without a branch below, such as missing, nothing is created and the path leads
  // nowhere.
  std::string path = dir.File(name);
  if (name == "empty") WriteFile(path, {});
  // One byte short of the four that a frame header needs.
  if (name == "three-bytes") WriteFile(path, {0xFF, 0xFB, 0x90});
  if (name == "random") {
    // The seed is fixed and the standard defines the generator's sequence, so the bytes are the
    // same on each run and the expected refusal stays valid.
    std::mt19937 rng(20261222);
    std::vector<BYTE> bytes(200000);
    for (BYTE& b : bytes) b = BYTE(rng());
    WriteFile(path, bytes);
  }
  if (name == "directory") path = dir.Path();
  if (name == "fifo") {
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
    // tool has to recognise it without waiting for data.
    ASSERT_EQ(RunCommand("mkfifo " + ShellQuote(path)).exitCode, 0);
  }
  for (const char* command : {"probe", "index"}) {
    for (const char* json : {"", " --json"}) {
      // Status 2 goes with a message on stderr and a refusal with one on stdout, so both streams
      // are joined to let one search cover them.
      const auto r = RunCommand(ShellQuote(kTool) + " " + command + " " + ShellQuote(path) + json + " 2>&1");
      // A signal other than 0 means that the process was killed, as it is by a crash.
      EXPECT_EQ(r.signal, 0) << command << json;
      if (GetParam().exitCode >= 0)
        EXPECT_EQ(r.exitCode, GetParam().exitCode) << command << json << ": " << r.out;
      else
        EXPECT_TRUE((r.exitCode == 0 && (r.out.find("accepted") != std::string::npos ||
                                         r.out.find("frames:") != std::string::npos)) ||
                    (r.exitCode == 1 && r.out.find("refused") != std::string::npos) ||
                    (r.exitCode == 1 && r.out.find("\"accepted\": false") != std::string::npos))
            << command << json << ": " << r.out;
      // The random row looks for its own file name, which the output repeats; the wording of the
      // refusal is left open.
      EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << command << json << ": " << r.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFiles,
    ::testing::Values(OddFile{"missing", 2, "cannot open"}, OddFile{"directory", 2, "is a directory"},
                      OddFile{"fifo", 2, "not a regular file"},
                      OddFile{"empty", 1, "the source ends at byte 0"},
                      OddFile{"three-bytes", 1, "the source ends at byte 3"}, OddFile{"random", 1, "random"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores in the name of a parameterised
      // test, so three-bytes becomes three_bytes.
      for (char& c : n)
        if (c == '-') c = '_';
      return n;
    });

TEST(ToolUsage, WrongArgumentsGiveStatusTwo) {
  // No command, an unknown one, no file, two files, and options that the command does not take:
  // --frames belongs to index, not to probe.
  const char* const wrong[] = {"", "frobnicate x.mp3", "probe", "index", "probe a.mp3 b.mp3", "probe a.mp3 --frames",
                               "index a.mp3 --bogus"};
  for (const char* args : wrong) {
    // The order of the redirections matters: stderr first goes where stdout pointed, then stdout
    // is dropped, so out holds only the message on stderr.
    const auto r = RunCommand(ShellQuote(kTool) + " " + args + " 2>&1 >/dev/null");
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_FALSE(r.out.empty()) << args << ": no message on stderr";
  }
  // Asking for help is no misuse and ends with 0.
  EXPECT_EQ(RunCommand(ShellQuote(kTool) + " --help").exitCode, 0);
}

}  // namespace

namespace {

// "item<TAB>value" lines, sorted, from a command that prints them.
std::string SortedLines(const std::string& command) {
  // LC_ALL=C sorts by byte value, so two lists with the same lines come out alike whatever the
  // locale. The status is that of sort, not of the command before it, so a command that fails
  // shows up only through missing lines.
  return RunCommand(command + " | LC_ALL=C sort").out;
}

TEST_F(Tool, ProbePrintsTheTagItems) {
  const std::string file = dir.File("tagged.mp3");
  // An ID3v2.4 tag whose title is UTF-8 (encoding 3) and whose other texts are Latin-1 (encoding
  // 0). The genre is given as a reference, "(17)", and must come out by name as Rock.
  const id3::Bytes tag = id3::TagBuilder(4)
                             .Frame("TIT2", id3::TextBody(3, id3::Utf8("Caf\xC3\xA9 \"Night\"")))
                             .Frame("TPE1", id3::TextBody(0, id3::Latin1("Band")))
                             .Frame("TCON", id3::TextBody(0, id3::Latin1("(17)")))
                             .Build();
  // The ID3v1 block holds an album and a track, which the ID3v2 tag lacks, so the result has to be
  // merged from both.
  id3::Id3v1Fields v1;
  v1.album = "From V1";
  v1.track = 4;
  std::vector<BYTE> bytes = tag;
  const auto audio = mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 4).bytes();
  bytes.insert(bytes.end(), audio.begin(), audio.end());
  const id3::Bytes block = id3::Id3v1(v1);
  // An ID3v1 block is looked for in the last 128 bytes of a file, so it has to be appended last.
  bytes.insert(bytes.end(), block.begin(), block.end());
  WriteFile(file, bytes);

  const auto json = Zarvent("probe --json " + ShellQuote(file));
  EXPECT_EQ(json.exitCode, 0);
  // The quotes in the title are escaped in JSON, while the two bytes of the accented letter stay
  // as they are. The text output below prints the title unescaped.
  EXPECT_NE(json.out.find(", \"tags\": {\"title\": \"Caf\xC3\xA9 \\\"Night\\\"\", \"artist\": \"Band\", "
                          "\"album\": \"From V1\", \"track\": \"4\", \"genre\": \"Rock\"}}\n"),
            std::string::npos)
      << json.out;
  const auto text = Zarvent("probe " + ShellQuote(file));
  EXPECT_NE(text.out.find("  title:        Caf\xC3\xA9 \"Night\"\n"
                          "  artist:       Band\n"
                          "  album:        From V1\n"
                          "  track:        4\n"
                          "  genre:        Rock\n"),
            std::string::npos)
      << text.out;
}

TEST_F(Tool, ProbeReadsEncodersTagsAsMutagenDoes) {
  // Tags as lame (ID3v2.3 and ID3v1) and ffmpeg (ID3v2.4, and 2.3 on
  // request) write them, non-ASCII text included.
  const std::string wav = dir.File("tone.wav");
  // One second of a stereo sine wave is the input for each encoder run. It is asserted because
  // nothing after it can work without the file.
  ASSERT_EQ(0, RunCommand("ffmpeg -loglevel error -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 " +
                          ShellQuote(wav))
                   .exitCode);
  // The literal is split after \x9F because the e that follows is a hex digit and would be taken
  // into the escape.
  const std::string lameTags =
      "--tt 'Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln' --ta 'Ein K\xC3\xBCnstler' --tl Album --ty 2011 --tn 5/9 "
      "--tg Rock --tc 'A comment'";
  // The last character of the title lies beyond U+FFFF, so in a tag stored as UTF-16 it takes a
  // surrogate pair that the reader must join.
  const std::string ffTags =
      "-metadata title='\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5' -metadata artist=Artist -metadata album=Album "
      "-metadata date=2020 -metadata track=2/3 -metadata genre=Chiptune -metadata comment='From ffmpeg' "
      "-metadata copyright='2020 Me'";
  // %IN% and %OUT% stand for the paths, which are known only at run time and have to be quoted for
  // the shell.
  const struct {
    const char* name;
    std::string command;
  } files[] = {
      {"lame-v2-v1.mp3", "lame --quiet -b 128 --add-id3v2 " + lameTags + " %IN% %OUT%"},
      {"lame-v1-only.mp3", "lame --quiet -b 128 --id3v1-only --tt Short --ta Name --tn 3 --tg Jazz %IN% %OUT%"},
      {"ffmpeg-v24.mp3", "ffmpeg -loglevel error -nostdin -y -i %IN% -c:a libmp3lame " + ffTags + " %OUT%"},
      {"ffmpeg-v23.mp3",
       "ffmpeg -loglevel error -nostdin -y -i %IN% -c:a libmp3lame -id3v2_version 3 " + ffTags + " %OUT%"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string out = dir.File(f.name);
    std::string command = f.command;
    // Each mark is replaced once, over its own length of 4 or 5 characters. find must succeed, as
    // replace throws when given npos, so each command needs both marks.
    command.replace(command.find("%IN%"), 4, ShellQuote(wav));
    command.replace(command.find("%OUT%"), 5, ShellQuote(out));
    ASSERT_EQ(0, RunCommand(command).exitCode) << command;
    // jq turns the tags object into one line for each item, key, tab and value, with JSON's
    // escapes undone by -r.
    const std::string ours = SortedLines(ShellQuote(kTool) + " probe --json " + ShellQuote(out) +
                                         " | jq -r '.tags | to_entries[] | \"\\(.key)\\t\\(.value)\"'");
    // cut drops the first tab-separated column of the script's output, which leaves key and value
    // in the same form as above.
    const std::string mutagen = SortedLines(ShellQuote(ZARVENT_SYSTEM_PYTHON) + " " + ShellQuote(ZARVENT_MUTAGEN_SCRIPT) +
                                            " " + ShellQuote(out) + " | cut -f2-");
    // Without this check two empty outputs would compare as equal, for instance if both pipelines
    // failed.
    EXPECT_NE(ours.find("title\t"), std::string::npos) << ours;
    EXPECT_EQ(mutagen, ours);
  }
}

}  // namespace

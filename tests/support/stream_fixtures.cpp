/*
 * Builds the MP3 streams that tests run over, as named byte vectors held in memory. The synthetic
 * ones are chained together from frames, tags and junk of fixed sizes, so they come out the same
 * on each run; the helpers also work out the counts that header frames declare. Many sizes are
 * chosen against the 417 bytes of the common 128 kbit/s frame or the 256 KiB of the scan's first
 * window, so changing one can change what a stream tests. Streams from a folder are read whole and
 * sorted by name.
 */
#include "tests/support/stream_fixtures.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/support/mp3_frames.h"

namespace {

using mp3::StreamBytes;
const uint32_t k128 = mp3::kMpeg1_44k_128k;          // 417 bytes
const uint32_t k128Padded = mp3::kMpeg1_44k_128k_Padded;
const uint32_t k320 = mp3::kMpeg1_44k_320k;          // 1044 bytes
const uint32_t kMpeg2 = mp3::kMpeg2_22k_64k_Mono;    // 208 bytes
const uint32_t kMpeg25 = mp3::kMpeg25_8k_8k_Mono;    // 72 bytes
const uint32_t kFree = mp3::kFreeFormat;
const uint32_t kFreePadded = 0xFFFB0264;

// The counts a header frame declares for frames of the stream behind it,
// its own bytes included as LAME counts them.
mp3::XingFields Counting(const char* word, uint32_t frames, uint32_t bytes) {
  mp3::XingFields f;
  f.word = word;
  f.frames = frames;
  f.bytes = bytes;
  return f;
}

// 128 and 320 kbit/s frames, padded ones among them, in runs of changing
// length: a variable bit rate.
StreamBytes& VbrMix(StreamBytes& s, int runs) {
  // Run 0 has 3 + 1 + 1 frames, run 1 has 4 + 2 + 1; the pattern repeats after 15 runs. The frames
  // are appended to whatever s already holds.
  for (int i = 0; i < runs; ++i) s.Frames(k128, 3 + i % 5).Frames(k320, 1 + i % 3).Frames(k128Padded, 1);
  return s;
}
// The frames VbrMix makes.
int VbrMixFrames(int runs) {
  int frames = 0;
  // Has to follow VbrMix's formula, or the header frames declare a wrong count. Two runs give 5 +
  // 7 = 12.
  for (int i = 0; i < runs; ++i) frames += (3 + i % 5) + (1 + i % 3) + 1;
  return frames;
}

// Free-format frames of 300 bytes, every third one padded (301).
StreamBytes& FreeFormatFrames(StreamBytes& s, int frames) {
  // Frames 1, 4, 7 and so on, counted from 0, are padded, so a call starts with a plain frame and
  // a padded one follows. Header and length must change together.
  for (int i = 0; i < frames; ++i) s.Frame(i % 3 == 1 ? kFreePadded : kFree, i % 3 == 1 ? 301 : 300);
  return s;
}
// The same after ten bytes of zeros.
StreamBytes FreeFormat(int frames) {
  StreamBytes s = StreamBytes().Junk(10, 0);
  // Returned by value: the reference FreeFormatFrames gives back is to the local s.
  return FreeFormatFrames(s, frames);
}

StreamFixture Make(const char* name, const StreamBytes& bytes, bool perReadToo = false, bool graphToo = false) {
  return StreamFixture{name, bytes.bytes(), perReadToo, graphToo};
}

}  // namespace

std::vector<StreamFixture> SyntheticStreams() {
  std::vector<StreamFixture> out;
  // --- whole streams of one kind
  out.push_back(Make("cbr-mpeg1", StreamBytes().Frames(k128, 300), true, true));
  out.push_back(Make("cbr-two-frames", StreamBytes().Frames(k128, 2)));
  out.push_back(Make("cbr-padded-mix", StreamBytes().Frames(k128, 7).Frames(k128Padded, 1).Frames(k128, 9)
                                           .Frames(k128Padded, 2).Frames(k128, 40)));
  {
    // VbrMix takes a reference it can change, so it needs a named object, not a temporary.
    StreamBytes s;
    out.push_back(Make("vbr-mix", VbrMix(s, 60), true));
  }
  {
    // The Xing frame counts the frames after it, and their bytes with its own.
    StreamBytes counted;
    // Built apart first, because the header frame in front has to declare its size.
    VbrMix(counted, 40);
    StreamBytes s;
    // 40 runs make 200 + 79 + 40 = 319 frames; 417 is the header frame's own length.
    s.XingFrame(k128, Counting("Xing", uint32_t(VbrMixFrames(40)), uint32_t(counted.size() + 417)));
    out.push_back(Make("vbr-xing", s.Append(counted.bytes()), true, true));
  }
  {
    StreamBytes counted;
    VbrMix(counted, 30);
    StreamBytes s;
    // 30 runs make 150 + 60 + 30 = 240 frames.
    s.VbriFrame(k128, uint32_t(VbrMixFrames(30)), uint32_t(counted.size() + 417));
    out.push_back(Make("vbr-vbri", s.Append(counted.bytes())));
  }
  out.push_back(Make("mpeg2-22k-mono", StreamBytes().Frames(kMpeg2, 400), true));
  out.push_back(Make("mpeg25-8k-mono", StreamBytes().Frames(kMpeg25, 300)));
  out.push_back(Make("free-format", FreeFormat(200), true, true));
  {
    StreamBytes s = FreeFormat(100).Junk(1000, 0);
    out.push_back(Make("free-format-gap", FreeFormatFrames(s, 100)));
  }
  // --- before the first frame and after the last
  out.push_back(Make("id3v2-before", StreamBytes().Id3v2(257).Frames(k128, 100).Id3v1()));
  out.push_back(Make("junk-before", StreamBytes().Junk(700, 0).Junk(33, 0x5A).Frames(k128, 60), true));
  out.push_back(Make("id3v1-after", StreamBytes().Frames(k128, 100).Id3v1()));
  // 0xFF can open a frame sync, but three bytes are too few for a four-byte header.
  out.push_back(Make("tags-and-stray-bytes", StreamBytes().Id3v2(40).Frames(k128, 50).Junk(3, 0xFF)));
  out.push_back(Make("cut-last-frame", StreamBytes().Frames(k128, 100).Cut(100), true, true));
  // --- damage and gaps
  out.push_back(Make("damage-over-a-header", StreamBytes().Frames(k128, 20).Junk(4, 0x55).Junk(413, 0)
                                                 .Frames(k128, 20)));
  // Not a whole number of frames (11 take 4587 bytes, 12 take 5004), so the frames after the zeros
  // are off the earlier spacing.
  out.push_back(Make("block-of-zeros", StreamBytes().Frames(k128, 20).Junk(5000, 0).Frames(k128, 20), true));
  // The middle frame has 217 of its 417 bytes, so the next header comes 200 bytes early.
  out.push_back(Make("bytes-cut-out", StreamBytes().Frames(k128, 20).Frame(k128, 217).Frames(k128, 20)));
  out.push_back(Make("bytes-inserted", StreamBytes().Frames(k128, 2).Junk(2, 0).Frames(k128, 5)));
  out.push_back(Make("other-rate-between", StreamBytes().Frames(k128, 20).Frames(kMpeg2, 30).Frames(k128, 20)));
  out.push_back(Make("junk-to-the-end", StreamBytes().Frames(k128, 20).Junk(3000, 0x5A)));
  out.push_back(Make("resync-gives-up", StreamBytes().Frames(k128, 3).Junk(300, 0)));
  out.push_back(Make("joined-with-tags", StreamBytes().Frames(k128, 30).Id3v1().Id3v2(100).Frames(k128, 30), true,
                     true));
  // Both info frames count their own part: 20 frames, but 21 * 417 bytes with the info frame
  // itself. The first therefore covers half of the joined stream.
  out.push_back(Make("joined-second-info-frame",
                     StreamBytes().XingFrame(k128, Counting("Info", 20, 21 * 417)).Frames(k128, 20)
                         .XingFrame(k128, Counting("Info", 20, 21 * 417)).Frames(k128, 20), true, true));
  out.push_back(Make("cut-last-frame-after-a-gap", StreamBytes().Frames(k128, 2).XingFrame(k128, mp3::XingFields())
                                                       .Frames(k128, 1).Cut(100)));
  // No byte is 0xFF, so no frame sync can be found anywhere.
  out.push_back(Make("not-mpeg-audio", StreamBytes().Junk(5000, 0x20)));
  // --- longer than the scan's first window (256 KiB): the index grows in
  // several steps while the stream plays
  out.push_back(Make("long-cbr", StreamBytes().Id3v2(300).Frames(k128, 2600).Id3v1(), true, true));
  {
    // 701 * 417 = 292,317 bytes, more than 256 KiB (262,144), so the second info frame lies beyond
    // the first window.
    StreamBytes s = StreamBytes().XingFrame(k128, Counting("Info", 700, 701 * 417)).Frames(k128, 700);
    s.XingFrame(k128, Counting("Info", 400, 401 * 417));
    VbrMix(s, 60).Junk(2000, 0).Frames(k320, 300).Frames(kMpeg2, 10).Frames(k320, 100).Id3v1();
    out.push_back(Make("long-joined-vbr-damaged", s, true, true));
  }
  // About 600,000 bytes, well past the first window.
  out.push_back(Make("long-free-format", FreeFormat(2000)));
  out.push_back(Make("long-mpeg25", StreamBytes().Frames(kMpeg25, 8000).Cut(30), true));
  return out;
}

std::vector<StreamFixture> FileStreams(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened leaves names empty, and so the result.
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      // Copied, because the next readdir may overwrite the entry.
      const std::string name = e->d_name;
      // The length test keeps size() - 4 from wrapping and leaves out a file called just ".mp3".
      // Case counts: "A.MP3" is not taken.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0) names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps runs comparable.
  std::sort(names.begin(), names.end());
  std::vector<StreamFixture> out;
  for (const std::string& name : names) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    // A file that cannot be opened still gets an entry, with no bytes.
    out.push_back(StreamFixture{name, std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}), false, false});
  }
  return out;
}

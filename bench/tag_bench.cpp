// Tag reading benchmark: how long reading the tags takes for an ID3v2.3 tag
// of TCON frames, each of 64 KB holding 16,000 different genres (joined,
// longer than an item may be), beside a plain tag of the same size (frames
// the reader does not want, skipped by their size). Both through the
// read-ahead window of a memory reader, as the filter reads them when the
// input connects. Prints figures; never fails on time.
//
//   tag_bench [MEGABYTES]   (default 256, the largest an ID3v2 size can say)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/id3_tags.h"
#include "tests/support/id3_tags.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/references.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kValuesPerFrame = 16000;

// 16,000 different three-letter values, each ended by a zero byte.
id3::Bytes GenreFrameBody(int frame) {
  id3::Bytes body{0};
  for (int v = 0; v < kValuesPerFrame; ++v) {
    const int n = (frame * 7 + v) % (26 * 26 * 26);
    body.push_back(BYTE('a' + n / 676));
    body.push_back(BYTE('a' + n / 26 % 26));
    body.push_back(BYTE('a' + n % 26));
    body.push_back(0);
  }
  return body;
}

std::vector<BYTE> MakeFile(size_t megabytes, bool bGenres) {
  const size_t frames = megabytes * 1024 * 1024 / (GenreFrameBody(0).size() + 10);
  id3::TagBuilder tag(3);
  const id3::Bytes plain(GenreFrameBody(0).size(), 'x');
  for (size_t f = 0; f < frames; ++f) tag.Frame(bGenres ? "TCON" : "PRIV", bGenres ? GenreFrameBody(int(f)) : plain);
  tag.Frame("TIT2", id3::TextBody(0, id3::Latin1("After the frames")));
  std::vector<BYTE> file = tag.Build();
  const auto audio = mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 100).bytes();
  file.insert(file.end(), audio.begin(), audio.end());
  return file;
}

double ReadSeconds(const std::vector<BYTE>& file, std::string* pTitle) {
  CMemorySource* pSource = CMemorySource::Create(file);
  IAsyncReader* pReader = nullptr;
  pSource->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
  CTagSet tags;
  const auto start = Clock::now();
  ReadStreamTags(pReader, &tags);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *pTitle = tags.Get(TagItem::kTitle);
  DropReference(pReader);
  DropReference(pSource);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 256;
  std::printf("tag of %zu MB, read through the read-ahead window of a memory reader\n", megabytes);
  for (bool bGenres : {true, false}) {
    std::string title;
    const std::vector<BYTE> file = MakeFile(megabytes, bGenres);
    const double seconds = ReadSeconds(file, &title);
    std::printf("  %-44s %8.3f s  %6.2f ns a byte  (title \"%s\")\n",
                bGenres ? "TCON frames of 16,000 different genres:" : "plain frames, skipped by their size:", seconds,
                seconds * 1e9 / double(file.size()), title.c_str());
  }
  return 0;
}

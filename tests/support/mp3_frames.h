// Synthesised MPEG audio byte streams for exact test cases: frames made of
// a header and a zero body, ID3v2 tags, ID3v1 trailers, junk and raw bytes.
// Frame lengths are worked out here independently of the parser, so tests
// do not check the parser against itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/platform.h"

namespace mp3 {

// Headers the cases use, named by what they hold.
constexpr uint32_t kMpeg1_44k_128k = 0xFFFB9064;         // 417 bytes, 0.0260625 s
constexpr uint32_t kMpeg1_44k_128k_Padded = 0xFFFB9264;  // 418 bytes
constexpr uint32_t kMpeg1_44k_320k = 0xFFFBE000;         // 1044 bytes
constexpr uint32_t kMpeg2_22k_64k_Mono = 0xFFF380C4;     // 208 bytes
constexpr uint32_t kMpeg25_8k_8k_Mono = 0xFFE318C0;      // 72 bytes, 0.072 s
constexpr uint32_t kFreeFormat = 0xFFFB0064;             // bit-rate index 0

// Samples every frame of a stream at this rate holds: 1152 for MPEG-1
// (32 kHz and up), 576 for MPEG-2 and 2.5.
constexpr LONG SamplesPerFrame(LONG sampleRate) { return sampleRate >= 32000 ? 1152 : 576; }
// The time in 100-ns units that frames whole frames at this rate last,
// truncated once: what the n-th frame's end time and a duration must be.
inline REFERENCE_TIME FramesTime(int64_t frames, LONG sampleRate) {
  const int64_t samples = frames * SamplesPerFrame(sampleRate);
  return REFERENCE_TIME(samples / sampleRate * 10000000 + samples % sampleRate * 10000000 / sampleRate);
}

// Length in bytes of the Layer III frame a header opens (0 for free format).
LONG LayerThreeFrameLength(uint32_t header);

// What a Xing/Info header frame written by the tests holds: the counts it
// declares and the LAME extension after them, laid out as LAME lays them.
struct XingFields {
  const char* word = "Info";  // or "Xing"
  uint32_t frames = 0;
  uint32_t bytes = 0;
  bool toc = true;
  bool lame = true;           // with the LAME extension
  const char* encoder = "LAME3.100";
  int delay = 576;
  int padding = 1000;
  uint16_t trackGain = 0;     // the raw 16-bit ReplayGain fields
  uint16_t albumGain = 0;
  bool goodCrc = true;        // the tag's CRC-16 as LAME computes it, else off by one
};

// The frame's first bytes' CRC-16 as LAME computes it (polynomial 0x8005,
// reflected, from 0), bit by bit.
uint16_t LameCrc16(const BYTE* bytes, size_t count);

class StreamBytes {
 public:
  // One frame of this header (its declared length) holding a Xing/Info tag
  // where the side information ends.
  StreamBytes& XingFrame(uint32_t header, const XingFields& fields);
  // One frame of this header with "VBRI" at byte 36 and its counts.
  StreamBytes& VbriFrame(uint32_t header, uint32_t frames, uint32_t bytes);
  // count frames of this header, each as long as the header declares.
  StreamBytes& Frames(uint32_t header, int count);
  // One frame of this header with an explicit byte length (a short or long frame).
  StreamBytes& Frame(uint32_t header, size_t length);
  // "ID3", version 4.0, no flags, the size as four 7-bit bytes, then size
  // zero bytes of tag body.
  StreamBytes& Id3v2(uint32_t size);
  // A 128-byte trailer opened by these letters (e.g. "TAG"), zero-padded.
  StreamBytes& Id3v1(const char* opening = "TAG");
  StreamBytes& Junk(size_t count, BYTE value);
  StreamBytes& Bytes(std::initializer_list<BYTE> bytes);
  StreamBytes& Append(const std::vector<BYTE>& bytes);
  StreamBytes& Header(uint32_t header);  // the 4 header bytes alone
  // Drops the last count bytes.
  StreamBytes& Cut(size_t count);

  size_t size() const { return m_Bytes.size(); }
  const std::vector<BYTE>& bytes() const { return m_Bytes; }

 private:
  std::vector<BYTE> m_Bytes;
};

}  // namespace mp3

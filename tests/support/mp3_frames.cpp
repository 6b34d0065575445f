/*
 * Builds MPEG audio streams in memory for tests. The StreamBytes methods append to or trim one
 * vector and return the object, so calls chain in stream order. XingFrame and VbriFrame first lay
 * down a whole zero-bodied frame through Frame and then write their tag over the body, so the
 * header must declare a frame long enough for the tag.
 */
#include "tests/support/mp3_frames.h"

#include <cstring>

namespace mp3 {

LONG LayerThreeFrameLength(uint32_t h) {
  // Layer III bit rates in kbit/s: MPEG-1, then MPEG-2 and MPEG-2.5.
  static const LONG kKbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const LONG kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  const unsigned version = (h >> 19) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 and 1 MPEG-2.5
  unsigned family = 2;
  if (version == 3) family = 0;
  if (version == 2) family = 1;
  const unsigned lsf = family == 0 ? 0 : 1;
  const LONG kbps = kKbps[lsf][(h >> 12) & 15];
  const LONG rate = kRates[family][(h >> 10) & 3];
  const LONG padding = LONG((h >> 9) & 1);
  // Bit-rate indexes 0 and 15 both hold 0 in the table and end here.
  if (kbps == 0) return 0;
  // Integer division drops the fraction before padding is added: 144000 * 128 / 44100 gives 417,
  // and 418 with the padding bit. The lower sampling rates use half the factor: 72000 * 64 / 22050
  // gives 208.
  return LONG(144000 >> lsf) * kbps / rate + padding;
}

StreamBytes& StreamBytes::Header(uint32_t h) {
  m_Bytes.push_back(BYTE(h >> 24));
  m_Bytes.push_back(BYTE(h >> 16));
  m_Bytes.push_back(BYTE(h >> 8));
  m_Bytes.push_back(BYTE(h));
  return *this;
}

StreamBytes& StreamBytes::Frame(uint32_t header, size_t length) {
  Header(header);
  // The length includes the header. The test keeps the unsigned subtraction from wrapping; a
  // length of 4 or less leaves the bare header.
  m_Bytes.resize(m_Bytes.size() + (length > 4 ? length - 4 : 0), 0);
  return *this;
}

StreamBytes& StreamBytes::Frames(uint32_t header, int count) {
  const size_t length = size_t(LayerThreeFrameLength(header));
  for (int i = 0; i < count; ++i) Frame(header, length);
  return *this;
}

StreamBytes& StreamBytes::Id3v2(uint32_t size) {
  Bytes({'I', 'D', '3', 4, 0, 0});
  // Seven bits go into each byte, highest first: 200 becomes 0, 0, 1, 72. The size leaves out the
  // 10 header bytes and must stay below 2^28 to be written whole.
  Bytes({BYTE((size >> 21) & 127), BYTE((size >> 14) & 127), BYTE((size >> 7) & 127), BYTE(size & 127)});
  m_Bytes.resize(m_Bytes.size() + size, 0);
  return *this;
}

StreamBytes& StreamBytes::Id3v1(const char* opening) {
  const size_t at = m_Bytes.size();
  m_Bytes.resize(at + 128, 0);
  std::memcpy(m_Bytes.data() + at, opening, std::strlen(opening));
  return *this;
}

StreamBytes& StreamBytes::Junk(size_t count, BYTE value) {
  m_Bytes.resize(m_Bytes.size() + count, value);
  return *this;
}

namespace {

void Put32(BYTE* p, uint32_t v) {
  p[0] = BYTE(v >> 24);
  p[1] = BYTE(v >> 16);
  p[2] = BYTE(v >> 8);
  p[3] = BYTE(v);
}

// Where the side information of a Layer III frame ends: 32 or 17 bytes
// after the header for MPEG-1 stereo or mono, 17 or 9 for MPEG-2 and 2.5.
size_t SideInfoEnd(uint32_t header) {
  const bool mpeg1 = ((header >> 19) & 3) == 3;
  const bool mono = ((header >> 6) & 3) == 3;
  return 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

}  // namespace

uint16_t LameCrc16(const BYTE* bytes, size_t count) {
  unsigned crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // The register shifts right, low bit first, so the polynomial appears bit-reversed as 0xA001.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return uint16_t(crc);
}

StreamBytes& StreamBytes::XingFrame(uint32_t header, const XingFields& fields) {
  const size_t start = m_Bytes.size();
  Frame(header, size_t(LayerThreeFrameLength(header)));
  // Taken only after Frame has grown the vector, since growth may move the bytes.
  BYTE* f = m_Bytes.data() + start;
  size_t at = SideInfoEnd(header);
  std::memcpy(f + at, fields.word, 4);
  // The flags announce which fields follow, in order: frames, bytes, TOC, quality. The value is 15
  // with a TOC and 11 without.
  Put32(f + at + 4, 1 | 2 | (fields.toc ? 4 : 0) | 8);
  Put32(f + at + 8, fields.frames);
  Put32(f + at + 12, fields.bytes);
  at += 16;
  if (fields.toc) {
    // A linear seek table: entry 50 holds 128, half of the 256 steps.
    for (int i = 0; i < 100; ++i) f[at + size_t(i)] = BYTE(i * 256 / 100);
    at += 100;
  }
  Put32(f + at, 57);  // quality
  at += 4;
  if (fields.lame) {
    BYTE* l = f + at;
    std::memcpy(l, fields.encoder, 9);
    l[15] = BYTE(fields.trackGain >> 8);
    l[16] = BYTE(fields.trackGain);
    l[17] = BYTE(fields.albumGain >> 8);
    l[18] = BYTE(fields.albumGain);
    // Two 12-bit values share three bytes: delay 576 (0x240) and padding 1000 (0x3E8) give 24 03
    // E8.
    l[21] = BYTE(fields.delay >> 4);
    l[22] = BYTE(((fields.delay & 15) << 4) | (fields.padding >> 8));
    l[23] = BYTE(fields.padding);
    // Covers the frame from its header up to the CRC field, 190 bytes for MPEG-1 stereo with a
    // TOC, so it must come after every other field is written.
    const uint16_t crc = uint16_t(LameCrc16(f, at + 34) + (fields.goodCrc ? 0 : 1));
    l[34] = BYTE(crc >> 8);
    l[35] = BYTE(crc);
  }
  return *this;
}

StreamBytes& StreamBytes::VbriFrame(uint32_t header, uint32_t frames, uint32_t bytes) {
  const size_t start = m_Bytes.size();
  Frame(header, size_t(LayerThreeFrameLength(header)));
  BYTE* f = m_Bytes.data() + start;
  // This offset is fixed, whatever the header's version or channel mode, unlike the Xing tag's.
  std::memcpy(f + 36, "VBRI", 4);
  f[41] = 1;  // version
  Put32(f + 46, bytes);
  Put32(f + 50, frames);
  f[55] = 10;  // TOC entries
  return *this;
}

StreamBytes& StreamBytes::Append(const std::vector<BYTE>& bytes) {
  m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

StreamBytes& StreamBytes::Bytes(std::initializer_list<BYTE> bytes) {
  m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

StreamBytes& StreamBytes::Cut(size_t count) {
  m_Bytes.resize(count < m_Bytes.size() ? m_Bytes.size() - count : 0);
  return *this;
}

}  // namespace mp3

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
  if (kbps == 0) return 0;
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

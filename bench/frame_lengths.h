/* The floors' one table: a Layer III frame's length by its header's bits
 * 20-9 (version, layer, protection, bit-rate index, sample-rate index,
 * padding); 0 where the word opens no Layer III frame. */
#pragma once

#include <stdint.h>

static uint16_t g_Length[4096];

static void FillTable(void) {
  static const int kRates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kHz[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  for (int key = 0; key < 4096; ++key) {
    const int version = key >> 10, layer = (key >> 8) & 3, rate = (key >> 3) & 15;
    const int hz = (key >> 1) & 3, padding = key & 1;
    if (layer != 1 || rate == 0 || rate == 15 || hz == 3) continue;
    const int lsf = version == 3 ? 0 : 1;
    const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
    g_Length[key] = (uint16_t)(kRates[lsf][rate] * 144000 / (kHz[family][hz] << lsf) + padding);
  }
}

/* The length of the frame whose header starts at p. */
static unsigned Length(const unsigned char* p) {
  const uint32_t h = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
  return g_Length[(h >> 9) & 0xFFF];
}

#include "parser/frame_header.h"

const LONG g_BitRateTable[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

const LONG g_SampleRateTable[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

bool IsValidFrameHeader(FrameHeader h) {
  return (h & kHeaderSyncLayerMask) == kHeaderLayerIIISync && (h & kHeaderBitRateMask) != kHeaderBitRateMask &&
         (h & kHeaderSampleRateMask) != kHeaderSampleRateMask;
}

LONG HeaderSampleRate(FrameHeader h) {
  // Bit 20 clear means MPEG-2.5 whatever bit 19 holds; else bit 19 picks
  // MPEG-1 (1) or MPEG-2 (0).
  const int base = HeaderIsMpeg25(h) ? 6 : (HeaderVersionBits(h) & 1) ? 0 : 3;
  return g_SampleRateTable[base + HeaderSampleRateIndex(h)];
}

LONG FrameLength(LONG bitRate, LONG sampleRate, LONG lsf, LONG padding) {
  return (bitRate * 144000) / (sampleRate << lsf) + padding;
}

double FrameDuration(LONG length, LONG bitRate) {
  return (double(ULONG(length)) * 8.0) / double(bitRate * 1000);
}

namespace {

// A Layer III header's measure depends on its version bits, bit-rate index,
// sample-rate index and padding bit alone: nine bits, so every frame the
// scan meets is measured by one lookup instead of the table walks and the
// division. Built once from FrameLength and FrameDuration themselves, so
// each answer is exactly theirs.
struct FrameMeasure {
  LONG lLength;  // 0: no measurable frame (free format, index 15, rate 3)
  double dSeconds;
};

inline unsigned MeasureKey(FrameHeader h) {
  return ((h >> kHeaderPaddingShift) & 0x7F) | (unsigned(HeaderVersionBits(h)) << 7);
}

struct MeasureTable {
  FrameMeasure entries[512];
  MeasureTable() {
    for (unsigned key = 0; key < 512; ++key) {
      // The header word with these bits, sync and Layer III set.
      const FrameHeader h = kHeaderLayerIIISync | ((key & 0x7F) << kHeaderPaddingShift) | ((key >> 7) << kHeaderVersionShift);
      entries[key] = FrameMeasure{0, 0.0};
      if (!IsValidFrameHeader(h)) continue;
      const LONG bitRate = HeaderBitRate(h);
      if (bitRate == 0) continue;
      const LONG length = FrameLength(bitRate, HeaderSampleRate(h), HeaderLsf(h), HeaderPadding(h));
      entries[key] = FrameMeasure{length, FrameDuration(length, bitRate)};
    }
  }
};

const MeasureTable g_MeasureTable;

}  // namespace

bool MeasureFrame(FrameHeader h, LONG* pLength, double* pSeconds) {
  // The sync word and the layer bits 01; the rest is in the table.
  if ((h & kHeaderSyncLayerMask) != kHeaderLayerIIISync) return false;
  const FrameMeasure& m = g_MeasureTable.entries[MeasureKey(h)];
  if (m.lLength == 0) return false;
  *pLength = m.lLength;
  *pSeconds = m.dSeconds;
  return true;
}

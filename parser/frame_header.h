// The four-byte MPEG audio frame header: validity, the values it encodes and
// the length and playing time of the frame it opens. Layer III only.
#pragma once

#include "platform/platform.h"

typedef ULONG FrameHeader;

// The word of four stream bytes, the first one most significant.
inline FrameHeader MakeFrameHeader(const BYTE* b) {
  return (FrameHeader(b[0]) << 24) | (FrameHeader(b[1]) << 16) | (FrameHeader(b[2]) << 8) |
         FrameHeader(b[3]);
}

// kbit/s by [row][bit-rate index]; rows 0-2 MPEG-1 Layers I-III, rows 3-5 the
// low-sampling-frequency Layers I-III (MPEG-2 and MPEG-2.5).
extern const LONG g_BitRateTable[6][16];
// Hz; 0-2 MPEG-1, 3-5 MPEG-2, 6-8 MPEG-2.5.
extern const LONG g_SampleRateTable[9];

BOOL IsValidFrameHeader(FrameHeader h);

// Derived values; meaningful only for a word that passed IsValidFrameHeader.
inline int HeaderBitRateIndex(FrameHeader h) { return int((h >> 12) & 15); }
inline int HeaderSampleRateIndex(FrameHeader h) { return int((h >> 10) & 3); }
inline int HeaderLayer(FrameHeader h) { return 4 - int((h >> 17) & 3); }
inline bool HeaderIsMpeg25(FrameHeader h) { return ((h >> 20) & 1) == 0; }
inline LONG HeaderLsf(FrameHeader h) { return (h & 0x00180000) == 0x00180000 ? 0 : 1; }
inline LONG HeaderChannelCount(FrameHeader h) { return ((h >> 6) & 3) == 3 ? 1 : 2; }
inline LONG HeaderPadding(FrameHeader h) { return LONG((h >> 9) & 1); }
LONG HeaderSampleRate(FrameHeader h);
// The table row for a layer and lsf, as the bit-rate table is laid out.
inline LONG BitRateFor(int layer, LONG lsf, int bitRateIndex) {
  return g_BitRateTable[3 * lsf + (layer - 1)][bitRateIndex];
}
inline LONG HeaderBitRate(FrameHeader h) {
  return BitRateFor(HeaderLayer(h), HeaderLsf(h), HeaderBitRateIndex(h));
}

// Bytes of the frame, header included.
LONG FrameLength(LONG bitRate, LONG sampleRate, LONG lsf, LONG padding);
// Seconds of playing time, from the byte length and the bit rate.
double FrameDuration(LONG length, LONG bitRate);

// Length and playing time of the frame that h opens, measured by its own
// bits. FALSE when h opens no measurable frame: an invalid header, or free
// format (bit-rate index 0), whose table bit rate of 0 gives no length and
// would make the duration divide by zero.
BOOL MeasureFrame(FrameHeader h, LONG* pLength, double* pSeconds);

// The four-byte MPEG audio frame header: validity, the values it encodes and
// the length and playing time of the frame it opens. Layer III only.
#pragma once

#include "platform/platform.h"

typedef ULONG FrameHeader;

// The header's fields, most significant first: 11 sync bits, version (2),
// layer (2), protection (1), bit-rate index (4), sample-rate index (2),
// padding (1), private (1), channel mode (2), mode extension (2),
// copyright (1), original (1), emphasis (2).
constexpr FrameHeader kHeaderSyncMask = 0xFFE00000u;
constexpr FrameHeader kHeaderVersionMask = 0x00180000u;
constexpr FrameHeader kHeaderMpeg1Version = 0x00180000u;
constexpr FrameHeader kHeaderLayerMask = 0x00060000u;
constexpr FrameHeader kHeaderLayerIIIBits = 0x00020000u;  // layer bits 01
constexpr FrameHeader kHeaderBitRateMask = 0x0000F000u;
constexpr FrameHeader kHeaderSampleRateMask = 0x00000C00u;
constexpr int kHeaderVersionShift = 19;
constexpr int kHeaderLayerShift = 17;
constexpr int kHeaderBitRateShift = 12;
constexpr int kHeaderSampleRateShift = 10;
constexpr int kHeaderPaddingShift = 9;
constexpr int kHeaderChannelModeShift = 6;
// Combined: the sync and the layer bits, which every Layer III header has;
// and the bits that fix a free-format frame's size (sync, version, layer,
// protection, bit-rate and sample-rate index).
constexpr FrameHeader kHeaderSyncLayerMask = kHeaderSyncMask | kHeaderLayerMask;
constexpr FrameHeader kHeaderLayerIIISync = kHeaderSyncMask | kHeaderLayerIIIBits;
constexpr FrameHeader kHeaderFrameSizeMask = 0xFFFFFC00u;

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

bool IsValidFrameHeader(FrameHeader h);

// Derived values; meaningful only for a word that passed IsValidFrameHeader.
inline int HeaderVersionBits(FrameHeader h) { return int((h & kHeaderVersionMask) >> kHeaderVersionShift); }
inline int HeaderLayerBits(FrameHeader h) { return int((h & kHeaderLayerMask) >> kHeaderLayerShift); }
inline int HeaderBitRateIndex(FrameHeader h) { return int((h & kHeaderBitRateMask) >> kHeaderBitRateShift); }
inline int HeaderSampleRateIndex(FrameHeader h) {
  return int((h & kHeaderSampleRateMask) >> kHeaderSampleRateShift);
}
inline int HeaderLayer(FrameHeader h) { return 4 - HeaderLayerBits(h); }
// Version bits 00 (MPEG-2.5) and 01 (reserved) have the high bit clear.
inline bool HeaderIsMpeg25(FrameHeader h) { return (HeaderVersionBits(h) & 2) == 0; }
inline LONG HeaderLsf(FrameHeader h) { return (h & kHeaderVersionMask) == kHeaderMpeg1Version ? 0 : 1; }
inline LONG HeaderChannelCount(FrameHeader h) { return ((h >> kHeaderChannelModeShift) & 3) == 3 ? 1 : 2; }
inline LONG HeaderPadding(FrameHeader h) { return LONG((h >> kHeaderPaddingShift) & 1); }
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
// bits. false when h opens no measurable frame: an invalid header, or free
// format (bit-rate index 0), whose table bit rate of 0 gives no length and
// would make the duration divide by zero.
bool MeasureFrame(FrameHeader h, LONG* pLength, double* pSeconds);

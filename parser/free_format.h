// Free format: a Layer III header with bit-rate index 0 names no bit rate,
// so its frame's length is not in the header. Within one stream the length
// is constant but for the padding byte; the stream's frame size (without
// padding) is the distance from a free-format header to the next header of
// the same stream, less the first frame's padding. The bit rate and the
// playing time follow from that size.
#pragma once

#include "parser/frame_header.h"

inline bool HeaderIsFreeFormat(FrameHeader h) { return HeaderBitRateIndex(h) == 0; }

// Two headers of one free-format stream agree on everything that fixes the
// frame size: version, layer, protection, bit-rate index and sample-rate
// index. The padding bit and the channel mode bits may differ.
inline bool SameFreeFormatStream(FrameHeader a, FrameHeader b) { return ((a ^ b) & kHeaderFrameSizeMask) == 0; }

// Bytes of side information after the header: a frame shorter than the
// header and these cannot hold any audio.
LONG LayerIIISideInfoSize(FrameHeader h);

// The frame sizes searched for the next header. The largest free-format
// frame decoders accept is 640 kbit/s at MPEG-1's lowest rate (2,880 bytes);
// the bound leaves room for the low-sampling-frequency streams too.
constexpr LONG kMaxFreeFormatFrameSize = 8192;

// The smallest free-format frame size taken: a frame of the lowest bit
// rate of the version's table at the header's sample rate, without padding.
LONG MinimumFreeFormatSize(FrameHeader h);

// kbit/s of a free-format stream whose frames are size bytes without
// padding: the inverse of FrameLength's rule, not truncated.
double FreeFormatBitRate(LONG size, LONG sampleRate, LONG lsf);

// Length and playing time of a free-format frame of the stream whose frame
// size is size: size plus the padding bit, and its bytes at the stream's bit
// rate, as FrameDuration gives a frame of a table bit rate. false when the
// size or the sample rate cannot give a frame.
bool MeasureFreeFormatFrame(LONG size, LONG sampleRate, LONG lsf, LONG padding, LONG* pLength,
                            double* pSeconds);

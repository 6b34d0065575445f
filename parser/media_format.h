// What the output pin offers and what both allocators are asked for.
#pragma once

#include "parser/stream_info.h"
#include "platform/platform.h"

// {00000055-0000-0010-8000-00AA00389B71}: the Layer-3 format tag in the
// audio subtype pattern.
extern const GUID MEDIASUBTYPE_ZarventMpegLayer3;

const WORD kWaveFormatMpegLayer3 = 0x0055;

// A WAVEFORMATEX (18 bytes) and one extra byte, little-endian, no padding.
const ULONG kFormatRecordSize = 19;
const BYTE kFormatExtraByte = 0;

// The Layer-3 record offered second: the same WAVEFORMATEX with cbSize 12,
// then wID, fdwFlags, nBlockSize, nFramesPerBlock and nCodecDelay (30 bytes,
// little-endian, no padding). Decoders that open WAVE_FORMAT_MPEGLAYER3 only
// as this record take it; the others take the 19-byte one.
const ULONG kLayer3RecordSize = 30;
// The decoder delay in samples that the record announces.
const WORD kLayer3CodecDelay = 1393;

// 10 buffers of 8000 bytes, alignment 1, no prefix.
const LONG kRequestBuffers = 10;
const LONG kRequestBufferSize = 8000;
const LONG kRequestAlign = 1;
const LONG kRequestPrefix = 0;

// Low 32 bits of dataEnd x 10,000,000 / duration, the product wrapping in
// 64 bits; 0 when the duration is not positive (no frame was indexed).
ULONG AverageBytesPerSecond(LONGLONG llDataEnd, REFERENCE_TIME rtDuration);

// nBlockSize of the Layer-3 record: the frame length at the stream's bit
// rate without padding. The byte rate of the frame data alone (llDataStart
// to llDataEnd over the duration, so that a tag in front does not count as
// it does in nAvgBytesPerSec) times the samples of one frame (1152 for
// MPEG-1, 576 for MPEG-2 and 2.5) over the sample rate, truncated; for a
// constant bit rate that is 144 (72) x bit rate / sample rate, 417 for
// 128 kbit/s at 44.1 kHz. 0 without frames; at most 0xFFFF.
WORD Layer3BlockSize(const StreamInfo& info);

// Write the format records for these stream facts, byte by byte.
void BuildFormatRecord(const StreamInfo& info, BYTE record[kFormatRecordSize]);
void BuildLayer3Record(const StreamInfo& info, BYTE record[kLayer3RecordSize]);

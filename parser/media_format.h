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

// 10 buffers of 8000 bytes, alignment 1, no prefix.
const LONG kRequestBuffers = 10;
const LONG kRequestBufferSize = 8000;
const LONG kRequestAlign = 1;
const LONG kRequestPrefix = 0;

// Low 32 bits of dataEnd x 10,000,000 / duration, the product wrapping in
// 64 bits; 0 when the duration is not positive (no frame was indexed).
ULONG AverageBytesPerSecond(LONGLONG llDataEnd, REFERENCE_TIME rtDuration);

// Writes the format record for these stream facts, byte by byte.
void BuildFormatRecord(const StreamInfo& info, BYTE record[kFormatRecordSize]);

// Numbers stored little-endian (APE tags, RIFF chunks, the LAME tag's
// neighbours): the first byte least significant.
#pragma once

#include "platform/platform.h"

inline ULONG LittleEndian16(const BYTE* b) { return ULONG(b[0]) | (ULONG(b[1]) << 8); }

inline ULONG LittleEndian32(const BYTE* b) {
  return ULONG(b[0]) | (ULONG(b[1]) << 8) | (ULONG(b[2]) << 16) | (ULONG(b[3]) << 24);
}

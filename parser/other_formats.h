// Formats that are plainly not an MPEG audio elementary stream, told by
// their opening bytes, and the names the probe's refusal gives them.
#pragma once

#include "platform/platform.h"

enum class OtherFormat { kNone, kRiffWave, kOgg, kFlac, kMp4, kMatroska };

// "a RIFF WAVE file", "an Ogg file", ...; NULL for kNone.
const char* OtherFormatName(OtherFormat format);

// The format the first four bytes of a file open (RIFF, Ogg, FLAC, the
// Matroska/WebM EBML magic); an MP4 file is told by "ftyp" in bytes 4-7
// instead (FormatOfBox).
OtherFormat FormatOpenedBy(const BYTE* bytes4);
inline bool IsMp4BoxType(const BYTE* bytes4) { return bytes4[0] == 'f' && bytes4[1] == 't' && bytes4[2] == 'y' && bytes4[3] == 'p'; }

/*
 * Compares four opening bytes with fixed signatures in turn and, separately, maps a format to a
 * phrase with its article, ready to stand inside a sentence.
 */
#include "parser/other_formats.h"

#include <cstring>

const char* OtherFormatName(OtherFormat format) {
  switch (format) {
    case OtherFormat::kRiffWave: return "a RIFF WAVE file";
    case OtherFormat::kOgg: return "an Ogg file";
    case OtherFormat::kFlac: return "a FLAC file";
    case OtherFormat::kMp4: return "an MPEG-4 (ftyp) file";
    case OtherFormat::kMatroska: return "a Matroska/WebM file";
    case OtherFormat::kNone: break;
  }
  // Reached for kNone and for a value outside the enum, so the result needs a NULL test before
  // use.
  return NULL;
}

OtherFormat FormatOpenedBy(const BYTE* b) {
  if (std::memcmp(b, "RIFF", 4) == 0) return OtherFormat::kRiffWave;  // WAVE still to be checked
  if (std::memcmp(b, "OggS", 4) == 0) return OtherFormat::kOgg;
  if (std::memcmp(b, "fLaC", 4) == 0) return OtherFormat::kFlac;
  if (b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return OtherFormat::kMatroska;
  return OtherFormat::kNone;
}

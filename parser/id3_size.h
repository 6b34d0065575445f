// ID3v2 numbers: syncsafe, seven bits a byte, most significant first.
#pragma once

#include "platform/platform.h"

// Whether count bytes keep their top bits clear, as syncsafe bytes must.
inline bool IsSyncsafe(const BYTE* p, int count) {
  BYTE bits = 0;
  for (int i = 0; i < count; ++i) bits |= p[i];
  return (bits & 0x80) == 0;
}

// The value of count syncsafe bytes; a top bit set is dropped.
inline LONGLONG SyncsafeValue(const BYTE* p, int count) {
  LONGLONG v = 0;
  for (int i = 0; i < count; ++i) v = (v << 7) | (p[i] & 0x7F);
  return v;
}

// How a tag's size is read where a size byte has its top bit set. The tag
// readers take no tag then; the probe takes each byte whole, times 128 a
// place, so a top bit carries into the place above (00 00 01 80 is 256),
// and searches for the first frame from there.
enum class Id3v2SizeReading { kSyncsafe, kProbe };

// The size of the tag whose header's bytes 6-9 are p (the header's ten
// bytes excluded); -1 for kSyncsafe when a top bit is set.
inline LONGLONG Id3v2TagSize(const BYTE* p, Id3v2SizeReading reading) {
  if (IsSyncsafe(p, 4)) return SyncsafeValue(p, 4);
  if (reading == Id3v2SizeReading::kSyncsafe) return -1;
  LONGLONG size = 0;
  for (int i = 0; i < 4; ++i) size = size * 128 + p[i];
  return size;
}

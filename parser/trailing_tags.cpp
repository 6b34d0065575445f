#include "parser/trailing_tags.h"

#include <cstring>

#include "parser/byte_order.h"
#include "parser/id3_size.h"

namespace {

constexpr LONG kId3v1Bytes = 128;
constexpr LONG kApeFooterBytes = 32;
constexpr LONG kLyricsTrailerBytes = 15;  // six size digits and "LYRICS200"
constexpr LONG kId3v2FooterBytes = 10;
// A closing tag may repeat (two APE tags, a writer's leftovers); the walk
// stops after this many, so a hostile end costs a handful of reads.
constexpr int kMaxTrailingTags = 8;


// The last n bytes before llEnd, or false.
bool ReadBefore(CTagByteSource* pSource, LONGLONG llEnd, LONG n, BYTE* pBytes) {
  return llEnd >= n && pSource->Read(llEnd - n, n, pBytes) == S_OK;
}

// APEv2 (or v1) footer before llEnd: the bytes of the whole tag, 0 when none.
LONGLONG ApeTagBefore(CTagByteSource* pSource, LONGLONG llEnd, TrailingTags* pTags) {
  BYTE f[kApeFooterBytes];
  if (!ReadBefore(pSource, llEnd, kApeFooterBytes, f) || std::memcmp(f, "APETAGEX", 8) != 0) return 0;
  const ULONG version = LittleEndian32(f + 8);
  const LONGLONG size = LONGLONG(LittleEndian32(f + 12));  // the items and the footer
  const ULONG flags = LittleEndian32(f + 20);
  if ((version != 1000 && version != 2000) || (flags & (1UL << 29)) != 0) return 0;  // a header, no footer
  if (size < kApeFooterBytes || size > llEnd) return 0;
  // A header, where the flags say there is one and its bytes are there
  // (some writers set the flag without writing it).
  LONGLONG whole = size;
  BYTE h[8];
  if ((flags & (1UL << 31)) != 0 && size + kApeFooterBytes <= llEnd &&
      pSource->Read(llEnd - size - kApeFooterBytes, 8, h) == S_OK && std::memcmp(h, "APETAGEX", 8) == 0)
    whole += kApeFooterBytes;
  pTags->llApeFooter = llEnd - kApeFooterBytes;
  pTags->llApeItems = llEnd - size;
  pTags->cApeItems = LONG(LittleEndian32(f + 16) & 0x7FFFFFFF);
  return whole;
}

// Lyrics3v2 before llEnd: "LYRICSBEGIN", the fields, their size in six
// digits and "LYRICS200"; 0 when none.
LONGLONG Lyrics3Before(CTagByteSource* pSource, LONGLONG llEnd) {
  BYTE t[kLyricsTrailerBytes];
  if (!ReadBefore(pSource, llEnd, kLyricsTrailerBytes, t) || std::memcmp(t + 6, "LYRICS200", 9) != 0) return 0;
  LONGLONG size = 0;
  for (int i = 0; i < 6; ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    size = size * 10 + (t[i] - '0');
  }
  const LONGLONG whole = size + kLyricsTrailerBytes;
  BYTE begin[11];
  if (size < 11 || whole > llEnd || pSource->Read(llEnd - whole, 11, begin) != S_OK ||
      std::memcmp(begin, "LYRICSBEGIN", 11) != 0)
    return 0;
  return whole;
}

// An ID3v2 tag whose footer ("3DI") ends at llEnd, its header confirming
// the size; 0 when none.
LONGLONG AppendedId3v2Before(CTagByteSource* pSource, LONGLONG llEnd) {
  BYTE f[kId3v2FooterBytes];
  if (!ReadBefore(pSource, llEnd, kId3v2FooterBytes, f) || std::memcmp(f, "3DI", 3) != 0) return 0;
  const LONGLONG size = Id3v2TagSize(f + 6, Id3v2SizeReading::kSyncsafe);
  if (f[3] == 0xFF || f[4] == 0xFF || size < 0) return 0;
  const LONGLONG whole = size + 2 * kId3v2FooterBytes;
  BYTE h[kId3v2FooterBytes];
  if (whole > llEnd || pSource->Read(llEnd - whole, kId3v2FooterBytes, h) != S_OK ||
      std::memcmp(h, "ID3", 3) != 0 || std::memcmp(h + 6, f + 6, 4) != 0)
    return 0;
  return whole;
}

}  // namespace

TrailingTags FindTrailingTags(CTagByteSource* pSource, LONGLONG llLength) {
  TrailingTags tags{llLength, -1, -1, -1, 0, -1, -1};
  LONGLONG end = llLength;
  // The ID3v1 block closes the file, or sits right before an APE tag.
  bool bId3v1Allowed = true;
  for (int i = 0; i < kMaxTrailingTags; ++i) {
    BYTE block[kId3v1Bytes];
    if (bId3v1Allowed && tags.llId3v1 < 0 && ReadBefore(pSource, end, kId3v1Bytes, block) &&
        std::memcmp(block, "TAG", 3) == 0) {
      end -= kId3v1Bytes;
      tags.llId3v1 = end;
      bId3v1Allowed = false;
      continue;
    }
    LONGLONG whole = 0;
    if (tags.llApeFooter < 0 && (whole = ApeTagBefore(pSource, end, &tags)) > 0) {
      end -= whole;
      bId3v1Allowed = tags.llId3v1 < 0;  // an ID3v1 block may sit before the APE tag
      continue;
    }
    bId3v1Allowed = false;
    if (tags.llLyrics3 < 0 && (whole = Lyrics3Before(pSource, end)) > 0) {
      end -= whole;
      tags.llLyrics3 = end;
      continue;
    }
    if (tags.llId3v2Appended < 0 && (whole = AppendedId3v2Before(pSource, end)) > 0) {
      end -= whole;
      tags.llId3v2Appended = end;
      continue;
    }
    break;
  }
  tags.llDataEnd = end;
  return tags;
}

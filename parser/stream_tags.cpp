#include "parser/stream_tags.h"

#include <cstring>

#include "parser/byte_order.h"
#include "parser/id3_size.h"

namespace {

constexpr LONG kId3v2HeaderBytes = 10;
constexpr LONG kId3v1Bytes = 128;
constexpr LONG kApeHeaderBytes = 32;
constexpr ULONG kApeIsHeader = 1UL << 29;


}  // namespace

LONGLONG TagLengthAt(const BYTE* b, LONG n, bool bId3v1) {
  if (n >= kId3v2HeaderBytes && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
    // Version and revision are never FF, the size bytes keep their top bit
    // clear: junk that merely spells "ID3" is no tag.
    if (b[3] == 0xFF || b[4] == 0xFF) return 0;
    const LONGLONG size = Id3v2TagSize(b + 6, Id3v2SizeReading::kSyncsafe);
    if (size < 0) return 0;
    const bool bFooter = b[3] == 4 && (b[5] & 0x10) != 0;
    return kId3v2HeaderBytes + size + (bFooter ? kId3v2HeaderBytes : 0);
  }
  if (n >= kApeHeaderBytes && std::memcmp(b, "APETAGEX", 8) == 0) {
    if (!(LittleEndian32(b + 20) & kApeIsHeader)) return kApeHeaderBytes;
    // The size counts the items and the footer, not the header.
    return kApeHeaderBytes + LONGLONG(LittleEndian32(b + 12));
  }
  if (bId3v1 && n >= 3 && b[0] == 'T' && b[1] == 'A' && b[2] == 'G') return kId3v1Bytes;
  return 0;
}

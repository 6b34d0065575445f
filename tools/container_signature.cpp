#include "tools/container_signature.h"

#include <cstring>

namespace {

bool Holds(const BYTE* bytes, size_t count, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return count >= at + n && std::memcmp(bytes + at, text, n) == 0;
}

// Reads up to 12 bytes at llPosition; the count read (0 when nothing could be).
size_t ReadStart(IAsyncReader* pReader, LONGLONG llPosition, BYTE* pBytes) {
  LONGLONG total = 0, available = 0;
  if (FAILED(pReader->Length(&total, &available)) || total <= llPosition) return 0;
  const LONG count = total - llPosition < 12 ? LONG(total - llPosition) : 12;
  return pReader->SyncRead(llPosition, count, pBytes) == S_OK ? size_t(count) : 0;
}

}  // namespace

std::string ContainerName(const BYTE* bytes, size_t count) {
  if (Holds(bytes, count, 0, "RIFF") && Holds(bytes, count, 8, "WAVE")) return "a RIFF WAVE file";
  if (Holds(bytes, count, 0, "OggS")) return "an Ogg file";
  if (Holds(bytes, count, 0, "fLaC")) return "a FLAC file";
  if (Holds(bytes, count, 4, "ftyp")) return "an MPEG-4 (ftyp) file";
  // ADTS: a 12-bit sync and layer 00, where Layer III has 01.
  if (count >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0) return "an AAC ADTS stream";
  return std::string();
}

std::string ContainerNameOf(IAsyncReader* pReader) {
  if (pReader == nullptr) return std::string();
  BYTE bytes[12] = {};
  size_t count = ReadStart(pReader, 0, bytes);
  if (count < 10 || !Holds(bytes, count, 0, "ID3")) return ContainerName(bytes, count);
  // The ID3v2 size, 7 bits a byte, leaves out the 10-byte tag header.
  LONGLONG size = 0;
  for (int i = 6; i < 10; ++i) size = size * 128 + (bytes[i] & 0x7F);
  count = ReadStart(pReader, 10 + size, bytes);
  return ContainerName(bytes, count);
}

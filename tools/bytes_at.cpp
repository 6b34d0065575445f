#include "tools/bytes_at.h"

#include <cstring>

#include "parser/frame_header.h"
#include "parser/header_frame.h"
#include "tools/container_signature.h"
#include "tools/format.h"

namespace {

bool Read(IAsyncReader* pReader, LONGLONG llPosition, LONG count, BYTE* pBytes) {
  LONGLONG total = 0, available = 0;
  if (FAILED(pReader->Length(&total, &available)) || llPosition < 0 || total - llPosition < count) return false;
  return pReader->SyncRead(llPosition, count, pBytes) == S_OK;
}

// The length of the tag that opens bytes (at least 10 of them), 0 for none.
// ID3v2 counts its header and footer, APEv2 its header; Lyrics3 gives its
// marker alone (its size is at its end).
LONGLONG TagLength(const BYTE* b, size_t count, const char** pName) {
  if (count >= 10 && std::memcmp(b, "ID3", 3) == 0 && b[3] != 0xFF && b[4] != 0xFF) {
    LONGLONG size = 0;
    for (int i = 6; i < 10; ++i) size = size * 128 + (b[i] & 0x7F);
    *pName = "an ID3v2 tag";
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
  }
  if (count >= 32 && std::memcmp(b, "APETAGEX", 8) == 0) {
    // The size in the header leaves the 32-byte header out.
    const LONGLONG size = LONGLONG(b[12]) | LONGLONG(b[13]) << 8 | LONGLONG(b[14]) << 16 | LONGLONG(b[15]) << 24;
    *pName = "an APEv2 tag";
    return 32 + size;
  }
  if (count >= 11 && std::memcmp(b, "LYRICSBEGIN", 11) == 0) {
    *pName = "a Lyrics3 tag";
    return 11;  // its marker: where it ends, its end says
  }
  if (count >= 3 && std::memcmp(b, "TAG", 3) == 0) {
    *pName = "an ID3v1 tag";
    return 128;
  }
  return 0;
}

// A loose MPEG audio header, any layer: the stream a joined file begins with.
bool IsMpegAudioHeader(FrameHeader h) {
  return (h & kHeaderSyncMask) == kHeaderSyncMask && HeaderVersionBits(h) != 1 && HeaderLayerBits(h) != 0 &&
         HeaderBitRateIndex(h) != 15 && HeaderBitRateIndex(h) != 0 && HeaderSampleRateIndex(h) != 3;
}

LONG MpegFrameLength(FrameHeader h) {
  const LONG rate = HeaderBitRate(h) * 1000;
  const LONG hz = HeaderSampleRate(h);
  if (hz == 0) return 0;
  const int layer = HeaderLayer(h);
  if (layer == 1) return (12 * rate / hz + HeaderPadding(h)) * 4;
  const LONG perFrame = layer == 3 && HeaderLsf(h) ? 72 : 144;
  return perFrame * rate / hz + HeaderPadding(h);
}

const char* VersionName(FrameHeader h) {
  if (HeaderIsMpeg25(h)) return "MPEG-2.5";
  return HeaderLsf(h) ? "MPEG-2" : "MPEG-1";
}

// MPEG audio at llPosition whose next frame header agrees with it.
bool MpegStreamAt(IAsyncReader* pReader, LONGLONG llPosition, std::string* pName) {
  BYTE b[4] = {};
  if (!Read(pReader, llPosition, 4, b)) return false;
  const FrameHeader h = MakeFrameHeader(b);
  if (!IsMpegAudioHeader(h)) return false;
  const LONG length = MpegFrameLength(h);
  BYTE next[4] = {};
  if (length < 4 || !Read(pReader, llPosition + length, 4, next)) return false;
  const FrameHeader n = MakeFrameHeader(next);
  // Version, layer and sample rate are what a stream keeps frame to frame.
  if (!IsMpegAudioHeader(n) || (n & 0xFFFE0C00u) != (h & 0xFFFE0C00u)) return false;
  *pName = Format("%s Layer %s audio, %ld Hz", VersionName(h), HeaderLayer(h) == 1 ? "I" : HeaderLayer(h) == 2 ? "II" : "III",
                  long(HeaderSampleRate(h)));
  return true;
}

// The length of the tag at llPosition within a place that ends at llEnd, 0
// for none. Lyrics3 and an APEv2 tag without a header are known by their
// ends, so they are taken when they end the place.
LONGLONG TagAtOf(IAsyncReader* pReader, LONGLONG llPosition, LONGLONG llEnd, const char** pName) {
  BYTE b[32] = {};
  const LONG count = llEnd - llPosition < LONGLONG(sizeof b) ? LONG(llEnd - llPosition) : LONG(sizeof b);
  if (count <= 0 || !Read(pReader, llPosition, count, b)) return 0;
  const LONGLONG length = TagLength(b, size_t(count), pName);
  BYTE end[32] = {};
  const LONGLONG rest = llEnd - llPosition;
  if (length > 0 && std::strcmp(*pName, "a Lyrics3 tag") != 0) return length;
  if (length > 0) {
    // A Lyrics3 tag that does not end the place is taken as far as it was read.
    const bool ends = rest >= 20 && Read(pReader, llEnd - 9, 9, end) &&
                      (std::memcmp(end, "LYRICS200", 9) == 0 || std::memcmp(end, "LYRICSEND", 9) == 0);
    return ends ? rest : length;
  }
  if (length == 0 && rest >= 32 && Read(pReader, llEnd - 32, 32, end) && std::memcmp(end, "APETAGEX", 8) == 0) {
    const LONGLONG size = LONGLONG(end[12]) | LONGLONG(end[13]) << 8 | LONGLONG(end[14]) << 16 | LONGLONG(end[15]) << 24;
    *pName = "an APEv2 tag";
    if (size == rest) return rest;
  }
  return 0;
}

// The length of a header frame (Xing/Info, VBRI) at llPosition that lies
// within a place ending at llEnd, 0 for none: the index steps over one met
// after the stream's start (a joined file's), with the tags before it.
LONGLONG HeaderFrameAtOf(IAsyncReader* pReader, LONGLONG llPosition, LONGLONG llEnd, const char** pName) {
  BYTE b[kHeaderFrameProbeBytes] = {};
  if (llEnd - llPosition < LONGLONG(sizeof b) || !Read(pReader, llPosition, LONG(sizeof b), b)) return 0;
  const FrameHeader h = MakeFrameHeader(b);
  LONG length = 0;
  double seconds = 0.0;
  if (!MeasureFrame(h, &length, &seconds) || length > llEnd - llPosition) return 0;
  switch (HeaderFrameKindOf(h, b, length < LONG(sizeof b) ? length : LONG(sizeof b))) {
    case HeaderFrameKind::kXing: *pName = "a Xing header frame"; break;
    case HeaderFrameKind::kInfo: *pName = "an Info header frame"; break;
    case HeaderFrameKind::kVbri: *pName = "a VBRI header frame"; break;
    case HeaderFrameKind::kNone: return 0;
  }
  return length;
}

}  // namespace

BytesFound DescribeBytesAt(IAsyncReader* pReader, LONGLONG llPosition, LONGLONG llBytes) {
  if (pReader == nullptr || llBytes <= 0) return {BytesKind::kJunk, ""};
  // Tags one after another (an APEv2 tag, then Lyrics3): the place is tags
  // when they fill it.
  const LONGLONG llEnd = llPosition + llBytes;
  std::string names;
  LONGLONG at = llPosition;
  // A place of thousands of tag-like blocks is junk that looks like tags;
  // the walk stops after a few dozen.
  for (int tags = 0; at < llEnd && tags < 64; ++tags) {
    const char* name = nullptr;
    LONGLONG length = TagAtOf(pReader, at, llEnd, &name);
    if (length <= 0) length = HeaderFrameAtOf(pReader, at, llEnd, &name);
    if (length <= 0 || name == nullptr) break;
    if (names.find(name) == std::string::npos) names += (names.empty() ? "" : " and ") + std::string(name);
    at += length;
  }
  if (!names.empty()) return {at >= llEnd ? BytesKind::kTag : BytesKind::kTagAndJunk, names};
  std::string name;
  if (MpegStreamAt(pReader, llPosition, &name)) return {BytesKind::kStream, name};
  BYTE b[12] = {};
  const LONG count = llBytes < LONGLONG(sizeof b) ? LONG(llBytes) : LONG(sizeof b);
  if (Read(pReader, llPosition, count, b)) name = ContainerName(b, size_t(count));
  if (!name.empty()) return {BytesKind::kStream, name};
  return {BytesKind::kJunk, ""};
}

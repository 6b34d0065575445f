// The layouts read here: the Xing tag ("Xing" for VBR, "Info" for CBR) is
// the word, 32 bits of flags (1 frames, 2 bytes, 4 TOC, 8 quality) and the
// fields the flags name, in that order; the LAME extension follows it: the
// 9-character encoder string at 0, the peak at 11, the ReplayGain fields (track, album) at 15 and 17, the
// delay and padding (12 bits each) at 21, and the tag's CRC-16 at 34. LAME
// computes that over every byte of the frame before it; FFmpeg over 190
// bytes: the frame's with the CRC's own two as zeros, and zeros past the
// end of a shorter frame. The two agree for MPEG-1 stereo, where the CRC
// lies at 190; either holds elsewhere. VBRI: the word at 36, then version,
// delay, quality (16 bits each), bytes, frames (32 bits) and the number of
// TOC entries (16 bits).
#include "parser/header_frame.h"

#include <cstring>

#include "parser/sample_clock.h"

namespace {

constexpr LONG kVbriOffset = 36;
constexpr LONG kLameTagBytes = 36;
constexpr LONG kLameCrcOffset = 34;

// Where the side information ends: the header, then 32/17 bytes (MPEG-1
// stereo/mono) or 17/9 (MPEG-2 and 2.5).
LONG XingOffset(FrameHeader h) {
  const bool bMono = HeaderChannelCount(h) == 1;
  if (HeaderLsf(h) == 0) return 4 + (bMono ? 17 : 32);
  return 4 + (bMono ? 9 : 17);
}

ULONG Get32(const BYTE* b) { return (ULONG(b[0]) << 24) | (ULONG(b[1]) << 16) | (ULONG(b[2]) << 8) | ULONG(b[3]); }
ULONG Get16(const BYTE* b) { return (ULONG(b[0]) << 8) | ULONG(b[1]); }

// CRC-16 with the polynomial 0x8005, reflected, from 0: the one LAME writes.
ULONG Crc16(const BYTE* p, LONG n, ULONG crc = 0) {
  for (LONG i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

constexpr LONG kFfmpegCrcBytes = 190;

bool TagCrcHolds(const BYTE* pFrame, LONG length, LONG crcAt) {
  const ULONG stored = Get16(pFrame + crcAt);
  const ULONG before = Crc16(pFrame, crcAt);
  if (before == stored) return true;
  if (crcAt + 2 > kFfmpegCrcBytes) return false;
  BYTE rest[kFfmpegCrcBytes] = {};  // the CRC's bytes and any past the frame's end: zeros
  const LONG held = (length < kFfmpegCrcBytes ? length : kFfmpegCrcBytes) - crcAt - 2;
  if (held > 0) std::memcpy(rest + 2, pFrame + crcAt + 2, size_t(held));
  return Crc16(rest, kFfmpegCrcBytes - crcAt, before) == stored;
}

// A ReplayGain field: name code (1 track, 2 album) in bits 15-13, the sign
// in bit 9 and tenths of a dB below it. false where none is set.
bool ReadGain(ULONG field, ULONG nameCode, LONG* pTenths) {
  if ((field >> 13) != nameCode) return false;
  const LONG tenths = LONG(field & 0x1FF);
  *pTenths = (field & 0x200) ? -tenths : tenths;
  return true;
}

// The encoders whose extension has LAME's layout.
bool IsLameEncoder(const BYTE* p) {
  return std::memcmp(p, "LAME", 4) == 0 || std::memcmp(p, "Lavc", 4) == 0 || std::memcmp(p, "Lavf", 4) == 0;
}

void ReadLameTag(const BYTE* pFrame, LONG length, LONG at, HeaderFrameFacts* f) {
  const BYTE* p = pFrame + at;
  if (!IsLameEncoder(p)) return;
  f->bHasLameTag = true;
  for (int i = 0; i < 9; ++i) f->szEncoder[i] = (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
  f->szEncoder[9] = '\0';
  f->bHasTrackGain = ReadGain(Get16(p + 15), 1, &f->lTrackGain);
  f->bHasAlbumGain = ReadGain(Get16(p + 17), 2, &f->lAlbumGain);
  f->lEncoderDelay = LONG((ULONG(p[21]) << 4) | (ULONG(p[22]) >> 4));
  f->lEncoderPadding = LONG(((ULONG(p[22]) & 15) << 8) | ULONG(p[23]));
  f->bTagCrcValid = TagCrcHolds(pFrame, length, at + kLameCrcOffset);
}

}  // namespace

HeaderFrameKind HeaderFrameKindOf(FrameHeader h, const BYTE* pFrame, LONG available) {
  const LONG xing = XingOffset(h);
  if (available >= xing + 4) {
    if (std::memcmp(pFrame + xing, "Xing", 4) == 0) return HeaderFrameKind::kXing;
    if (std::memcmp(pFrame + xing, "Info", 4) == 0) return HeaderFrameKind::kInfo;
  }
  if (available >= kVbriOffset + 4 && std::memcmp(pFrame + kVbriOffset, "VBRI", 4) == 0)
    return HeaderFrameKind::kVbri;
  return HeaderFrameKind::kNone;
}

bool ReadHeaderFrame(FrameHeader h, const BYTE* pFrame, LONG length, LONGLONG llPosition, HeaderFrameFacts* pFacts) {
  HeaderFrameFacts f = {};
  f.kind = HeaderFrameKindOf(h, pFrame, length);
  if (f.kind == HeaderFrameKind::kNone) return false;
  f.llPosition = llPosition;
  f.lLength = length;
  if (f.kind == HeaderFrameKind::kVbri) {
    // Fields to the TOC count end at byte 56.
    if (length >= kVbriOffset + 20) {
      const BYTE* p = pFrame + kVbriOffset;
      f.bHasBytes = true;
      f.ulBytes = Get32(p + 10);
      f.bHasFrames = true;
      f.ulFrames = Get32(p + 14);
      f.bHasToc = Get16(p + 18) > 0;
    }
    *pFacts = f;
    return true;
  }
  LONG at = XingOffset(h) + 4;
  ULONG flags = 0;
  if (length >= at + 4) {
    flags = Get32(pFrame + at);
    at += 4;
  }
  // Each field only where the frame holds it: a cut tag says less.
  if ((flags & 1) && length >= at + 4) {
    f.bHasFrames = true;
    f.ulFrames = Get32(pFrame + at);
    at += 4;
  }
  if ((flags & 2) && length >= at + 4) {
    f.bHasBytes = true;
    f.ulBytes = Get32(pFrame + at);
    at += 4;
  }
  if ((flags & 4) && length >= at + 100) {
    f.bHasToc = true;
    at += 100;
  }
  if (flags & 8) at += 4;
  if (length >= at + kLameTagBytes) ReadLameTag(pFrame, length, at, &f);
  *pFacts = f;
  return true;
}

bool DeclaredFramesAgree(const HeaderFrameFacts& facts, LONG lIndexedFrames) {
  return !facts.bHasFrames || facts.ulFrames == ULONG(lIndexedFrames);
}

bool DeclaredBytesAgree(const HeaderFrameFacts& facts, LONGLONG llScannedBytes) {
  return !facts.bHasBytes || LONGLONG(facts.ulBytes) == llScannedBytes;
}

LONGLONG OriginalSampleCount(const HeaderFrameFacts& facts, LONG lIndexedFrames, LONG sampleRate) {
  if (!facts.bHasLameTag || !facts.bHasFrames || !DeclaredFramesAgree(facts, lIndexedFrames) || sampleRate <= 0)
    return -1;
  const LONGLONG samples = LONGLONG(lIndexedFrames) * SamplesPerFrame(sampleRate) - facts.lEncoderDelay -
                           facts.lEncoderPadding;
  return samples < 0 ? -1 : samples;
}

const char* HeaderFrameKindName(HeaderFrameKind kind) {
  switch (kind) {
    case HeaderFrameKind::kXing: return "Xing";
    case HeaderFrameKind::kInfo: return "Info";
    case HeaderFrameKind::kVbri: return "VBRI";
    case HeaderFrameKind::kNone: break;
  }
  return "none";
}

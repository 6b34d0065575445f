#include "parser/probe_candidates.h"

#include <cstring>

#include "parser/byte_order.h"
#include "parser/media_format.h"
#include "parser/other_formats.h"
#include "parser/wrapping.h"

LONGLONG CFrameDataEnd::Get() {
  if (m_bKnown) return m_Tags.llDataEnd;
  m_bKnown = true;
  // Sources of 128 to 159 bytes keep the 128-byte read of the trailer.
  const LONG want = m_llTotal >= kTailBytes ? kTailBytes : 128;
  m_llTailStart = WrapSub(m_llTotal, want);
  BYTE* pInto = m_Tail + (kTailBytes - want);
  if (m_pReader->SyncRead(m_llTailStart, want, pInto) == S_OK) {
    m_lTail = want;
    std::memcpy(m_pTrailer, m_Tail + (kTailBytes - 128), 128);
    m_Tags = FindTrailingTags(this, m_llTotal);
  } else {
    m_Tags = TrailingTags{m_llTotal, -1, -1, -1, 0, -1, -1};
  }
  return m_Tags.llDataEnd;
}

HRESULT CFrameDataEnd::Read(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  const BYTE* pTail = m_Tail + (kTailBytes - m_lTail);
  if (lLength >= 0 && llPosition >= m_llTailStart && llPosition - m_llTailStart <= m_lTail - lLength) {
    std::memcpy(pBuffer, pTail + (llPosition - m_llTailStart), size_t(lLength));
    return S_OK;
  }
  return m_pReader->SyncRead(llPosition, lLength, pBuffer);
}

namespace {

bool SameStreamAs(FrameHeader first, FrameHeader h) {
  return HeaderSampleRate(h) == HeaderSampleRate(first) && HeaderChannelCount(h) == HeaderChannelCount(first);
}

}  // namespace

LONG LayerIIIFrameOf(FrameHeader first, FrameHeader h) {
  LONG length = 0;
  double seconds = 0.0;
  if (!MeasureFrame(h, &length, &seconds) || !SameStreamAs(first, h)) return 0;
  return length;
}

bool IsOtherLayerHeader(FrameHeader h) {
  const int layerBits = HeaderLayerBits(h);
  return (h & kHeaderSyncMask) == kHeaderSyncMask && HeaderVersionBits(h) != 1 && (layerBits == 2 || layerBits == 3) &&
         HeaderBitRateIndex(h) != 0 && HeaderBitRateIndex(h) != 15 && HeaderSampleRateIndex(h) != 3;
}

LONG OtherLayerFrameOf(FrameHeader first, FrameHeader h) {
  if (!IsOtherLayerHeader(h) || HeaderLayer(h) != HeaderLayer(first) || !SameStreamAs(first, h)) return 0;
  const LONG bitRate = HeaderBitRate(h) * 1000;
  const LONG sampleRate = HeaderSampleRate(h);
  // Layer I counts slots of 4 bytes, 384 samples a frame; Layer II 1152 in
  // every version.
  if (HeaderLayer(h) == 1) return (12 * bitRate / sampleRate + HeaderPadding(h)) * 4;
  return 144 * bitRate / sampleRate + HeaderPadding(h);
}

bool ChainConfirms(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llPosition, FrameHeader first,
                   FrameOfStream frameOf) {
  const LONG firstLength = frameOf(first, first);
  if (firstLength == 0) return false;
  LONGLONG at = WrapAdd(llPosition, firstLength);
  for (int i = 1; i < 3; ++i) {
    BYTE bytes[4];
    const LONG length = source.Read(at, 4, bytes) == S_OK ? frameOf(first, MakeFrameHeader(bytes)) : 0;
    if (length == 0) {
      // Fewer than 4 bytes left, or a trailing tag here: the frames end.
      const LONGLONG end = dataEnd.Get();
      return llPosition < end && at > WrapSub(end, 4) && at > llPosition;
    }
    at = WrapAdd(at, length);
  }
  return true;
}

namespace {

bool IsAdtsHeader(const BYTE* b) { return b[0] == 0xFF && (b[1] & 0xF6) == 0xF0; }

}  // namespace

bool AdtsConfirmed(CReadAhead& source, LONGLONG llPosition) {
  BYTE b[7];
  if (source.Read(llPosition, 7, b) != S_OK || !IsAdtsHeader(b)) return false;
  const LONG length = (LONG(b[3] & 3) << 11) | (LONG(b[4]) << 3) | (b[5] >> 5);
  if (length < 7) return false;
  BYTE next[2];
  return source.Read(WrapAdd(llPosition, length), 2, next) == S_OK && IsAdtsHeader(next);
}

bool SystemHeaderConfirmed(CReadAhead& source, LONGLONG llPosition, BYTE code) {
  // The longest header measured: a sequence header with both matrices.
  BYTE b[12 + 64 + 64];
  LONG length;
  if (code == 0xBA) {
    if (source.Read(llPosition, 14, b) != S_OK) return false;
    if ((b[4] & 0xC0) == 0x40) {
      length = 14 + (b[13] & 7);  // MPEG-2: stuffing bytes follow
    } else if ((b[4] & 0xF0) == 0x20) {
      length = 12;  // MPEG-1
    } else {
      return false;
    }
  } else if (code == 0xB3) {
    if (source.Read(llPosition, 12, b) != S_OK) return false;
    length = 12;
    bool bNonIntra = (b[11] & 1) != 0;
    if (b[11] & 2) {  // an intra matrix; the non-intra flag is its last bit
      if (source.Read(llPosition, 12 + 64, b) != S_OK) return false;
      bNonIntra = (b[11 + 64] & 1) != 0;
      length += 64;
    }
    if (bNonIntra) length += 64;
  } else {
    return false;
  }
  BYTE next[3];
  return source.Read(WrapAdd(llPosition, length), 3, next) == S_OK && next[0] == 0 && next[1] == 0 && next[2] == 1;
}

namespace {


// The chunks walked to the format chunk; a WAVE file puts it first or
// nearly first.
constexpr int kMaxWaveChunks = 16;

}  // namespace

bool IsMpegLayer3Wave(CReadAhead& source, LONGLONG llPosition, bool* pIsWave) {
  BYTE b[12];
  *pIsWave = source.Read(llPosition, 12, b) == S_OK && std::memcmp(b, "RIFF", 4) == 0 &&
             std::memcmp(b + 8, "WAVE", 4) == 0;
  if (!*pIsWave) return false;
  LONGLONG at = WrapAdd(llPosition, 12);
  for (int i = 0; i < kMaxWaveChunks; ++i) {
    BYTE chunk[10];
    if (source.Read(at, 10, chunk) != S_OK) return false;
    // MPEG Layer-3: frames in the data chunk, which the search finds as in
    // any stream.
    if (std::memcmp(chunk, "fmt ", 4) == 0) return LittleEndian16(chunk + 8) == kWaveFormatMpegLayer3;
    if (std::memcmp(chunk, "data", 4) == 0) return false;  // no format before the data
    const ULONG size = LittleEndian32(chunk + 4);
    at = WrapAdd(at, 8 + LONGLONG(size) + (size & 1));  // chunks are padded to even sizes
  }
  return false;
}

// What the probe's header search makes of a header-like word: a frame is
// taken, and a start code or an AAC or Layer I/II header refuses the
// source, only when the frames behind it confirm it. A header alone is weak
// evidence: junk before the audio, the tail of a picture, random bytes and
// the boxes of other formats hold such words by chance, a chain of frames
// that each begin where the one before ends almost never.
//
// Every check reads through the probe's read-ahead window: on a clean
// stream the frames that confirm the first one lie in the window already.
#pragma once

#include "parser/frame_header.h"
#include "parser/read_ahead.h"
#include "parser/tag_bytes.h"
#include "parser/trailing_tags.h"

// The end of the frame data, found on first use: from the source's last
// 160 bytes (one read; the last 128 are the trailer buffer) and, where
// tags close the file, the few reads that measure them. A clean stream's
// first frame is confirmed by the frames after it and never asks before
// the probe accepts it, so the reads stay what they were.
class CFrameDataEnd : private CTagByteSource {
 public:
  // bTailAvailable false: the source's end is not there yet (a file still
  // growing), so its tags are not either: nothing is read, no tag assumed.
  CFrameDataEnd(IAsyncReader* pReader, LONGLONG llTotal, BYTE* pTrailer, bool bTailAvailable = true)
      : m_pReader(pReader), m_llTotal(llTotal), m_pTrailer(pTrailer), m_bKnown(!bTailAvailable) {
    m_Tags = TrailingTags{llTotal, -1, -1, -1, 0, -1, -1};
  }
  LONGLONG Get();
  const TrailingTags& Tags() {
    Get();
    return m_Tags;
  }

 private:
  static constexpr LONG kTailBytes = 160;
  HRESULT Read(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;

  IAsyncReader* m_pReader;
  LONGLONG m_llTotal;
  BYTE* m_pTrailer;  // 128 bytes
  bool m_bKnown = false;
  LONGLONG m_llTailStart = 0;
  LONG m_lTail = 0;  // 0: the tail could not be read, no tag is assumed
  BYTE m_Tail[kTailBytes] = {};
  TrailingTags m_Tags{};
};

// The length of the frame h opens when h is a frame of the stream first
// opens (the same layer, sample rate and channel count), else 0.
typedef LONG (*FrameOfStream)(FrameHeader first, FrameHeader h);
LONG LayerIIIFrameOf(FrameHeader first, FrameHeader h);
LONG OtherLayerFrameOf(FrameHeader first, FrameHeader h);

// A Layer I or II header with a table bit rate: the other layers of MPEG audio.
bool IsOtherLayerHeader(FrameHeader h);

// The frame at llPosition (opened by first) is followed by two more of its
// stream, each where the one before ends, or its chain reaches the end of
// the frame data first.
bool ChainConfirms(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llPosition, FrameHeader first,
                   FrameOfStream frameOf);

// An AAC ADTS header at llPosition followed by a second one at the length
// it declares.
bool AdtsConfirmed(CReadAhead& source, LONGLONG llPosition);

// A pack (00 00 01 BA) or sequence header (00 00 01 B3) at llPosition
// followed by the next start code at the length it declares.
bool SystemHeaderConfirmed(CReadAhead& source, LONGLONG llPosition, BYTE code);

// A RIFF file at llPosition: true when it is a WAVE file whose format chunk
// says MPEG Layer-3, whose data chunk the search then finds frames in.
bool IsMpegLayer3Wave(CReadAhead& source, LONGLONG llPosition, bool* pIsWave);

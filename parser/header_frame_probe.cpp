// The stream's header frame, where the probe and the scan meet one.
#include "parser/free_format.h"
#include "parser/header_frame.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/read_ahead.h"
#include "parser/wrapping.h"

void CMpegAudioStream::TakeHeaderFrame(CReadAhead& source, FrameHeader word) {
  m_HeaderFrame = HeaderFrameFacts{};
  const LONGLONG p = m_StreamInfo.llDataStart;
  LONG length = 0;
  double seconds = 0.0;
  if (!MeasureScanFrame(word, &length, &seconds)) return;
  // Layer III frames are at most 8,193 bytes (free format, padded).
  BYTE frame[kMaxFreeFormatFrameSize + 1];
  if (length > LONG(sizeof frame)) return;
  // A frame the source does not hold whole is no tag to trust; the scan
  // then meets it as the audio frame it may be.
  if (source.Read(p, length, frame) != S_OK) return;
  if (!ReadHeaderFrame(word, frame, length, p, &m_HeaderFrame)) return;
  m_StreamInfo.llDataStart = WrapAdd(p, length);
}

HRESULT CMpegAudioStream::CheckHeaderFrameAt(CReadAhead& source, LONGLONG llPosition, FrameHeader word, LONG lLength,
                                             bool* pIsHeaderFrame) const {
  *pIsHeaderFrame = false;
  // The word must lie inside the frame.
  const LONG n = lLength < kHeaderFrameProbeBytes ? lLength : kHeaderFrameProbeBytes;
  const BYTE* pHeld = NULL;
  if (source.Held(llPosition, &pHeld) >= n) {
    *pIsHeaderFrame = HeaderFrameKindOf(word, pHeld, n) != HeaderFrameKind::kNone;
    return S_OK;
  }
  // A frame the source ends inside (the last one, cut) is too short for a
  // tag: it is audio, as the scan has always taken it.
  if (llPosition < 0 || llPosition > m_llSourceLength - n) return S_OK;
  BYTE bytes[kHeaderFrameProbeBytes];
  const HRESULT hr = source.Read(llPosition, n, bytes);
  if (hr == S_OK) *pIsHeaderFrame = HeaderFrameKindOf(word, bytes, n) != HeaderFrameKind::kNone;
  return hr;
}

bool CMpegAudioStream::HeaderFrameFramesAgree() const { return DeclaredFramesAgree(m_HeaderFrame, m_Index.Count()); }

LONGLONG CMpegAudioStream::HeaderFrameScannedBytes() const {
  const HeaderFrameFacts& h = m_HeaderFrame;
  LONGLONG end = WrapAdd(h.llPosition, h.lLength);
  if (!m_Index.Empty()) {
    const FrameIndexEntry last = m_Index.Last();
    end = WrapAdd(last.llPosition, last.lLength);
  }
  return WrapSub(end, h.llPosition);
}

bool CMpegAudioStream::HeaderFrameBytesAgree() const {
  return DeclaredBytesAgree(m_HeaderFrame, HeaderFrameScannedBytes());
}

LONGLONG CMpegAudioStream::OriginalSamples() const {
  if (m_HeaderFrame.kind == HeaderFrameKind::kNone) return -1;
  return OriginalSampleCount(m_HeaderFrame, m_Index.Count(), m_StreamInfo.nSampleRate);
}

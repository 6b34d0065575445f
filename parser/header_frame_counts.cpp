// The header frame's declared counts against the index.
#include "parser/mpeg_audio_stream.h"
#include "parser/wrapping.h"

bool CMpegAudioStream::HeaderFrameFramesAgree() const {
  return DeclaredFramesAgree(m_Facts.headerFrame, m_Index.Count());
}

LONGLONG CMpegAudioStream::HeaderFrameScannedBytes() const {
  const HeaderFrameFacts& h = m_Facts.headerFrame;
  // With no frame indexed, the span is the header frame alone.
  LONGLONG end = WrapAdd(h.llPosition, h.lLength);
  if (!m_Index.Empty()) {
    const FrameIndexEntry last = m_Index.Last();
    // Gaps between frames count too: a header frame at 1000 and a last frame of 418 bytes at 5000
    // give 4418.
    end = WrapAdd(last.llPosition, last.lLength);
  }
  return WrapSub(end, h.llPosition);
}

bool CMpegAudioStream::HeaderFrameBytesAgree() const {
  return DeclaredBytesAgree(m_Facts.headerFrame, HeaderFrameScannedBytes());
}

LONGLONG CMpegAudioStream::OriginalSamples() const {
  // -1 means the length is unknown; 0 is a count OriginalSampleCount can return.
  if (m_Facts.headerFrame.kind == HeaderFrameKind::kNone) return -1;
  return OriginalSampleCount(m_Facts.headerFrame, m_Index.Count(), m_Facts.info.nSampleRate);
}

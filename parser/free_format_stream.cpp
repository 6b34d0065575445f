// The stream's side of free format: the probe finds the frame size once,
// from the first frames, and the scan and sample assembly measure each
// free-format frame of the same stream by it. Each later frame is checked
// as any frame is: the next header must follow where its length ends.
#include "parser/free_format.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/read_ahead.h"
#include "parser/wrapping.h"

namespace {

bool IsFreeFormatHeaderOf(FrameHeader first, const BYTE* bytes) {
  const FrameHeader h = MakeFrameHeader(bytes);
  return IsValidFrameHeader(h) && SameFreeFormatStream(h, first);
}

}  // namespace

BOOL CMpegAudioStream::FindFreeFormatSize(CReadAhead* pSource, LONGLONG llFirst, FrameHeader first,
                                          LONG* pSize) const {
  const LONGLONG dataEnd = m_StreamInfo.llDataEnd;
  // The first header of the same stream after the first frame's side
  // information gives the size; a third header where the second frame ends
  // confirms it, unless the frame data ends with the second frame.
  const LONG lastDistance = kMaxFreeFormatFrameSize + HeaderPadding(first);
  for (LONG d = 4 + LayerIIISideInfoSize(first); d <= lastDistance; ++d) {
    const LONGLONG q = WrapAdd(llFirst, d);
    if (q < 0 || q > dataEnd - 4) break;
    BYTE bytes[4];
    const HRESULT hr = pSource->Read(q, 4, bytes);
    if (hr == S_FALSE) break;
    if (hr != S_OK || !IsFreeFormatHeaderOf(first, bytes)) continue;
    const LONG size = d - HeaderPadding(first);
    const LONGLONG r = WrapAdd(q, size + HeaderPadding(MakeFrameHeader(bytes)));
    const bool bConfirmed = r < 0 || r > dataEnd - 4 ||
                            (pSource->Read(r, 4, bytes) == S_OK && IsFreeFormatHeaderOf(first, bytes));
    if (!bConfirmed) continue;
    // Free format is for rates the table lacks, not for frames smaller
    // than its lowest one, which would only cost an entry each: such a
    // stream is not taken (measuring it by a multiple would split frames).
    if (size < MinimumFreeFormatSize(first)) return FALSE;
    *pSize = size;
    return TRUE;
  }
  return FALSE;
}

BOOL CMpegAudioStream::MeasureScanFrame(FrameHeader h, LONG* pLength, double* pSeconds) const {
  if (MeasureFrame(h, pLength, pSeconds)) return TRUE;
  if (m_lFreeFormatSize == 0 || !IsValidFrameHeader(h) || !SameFreeFormatStream(h, m_FreeFormatHeader))
    return FALSE;
  return MeasureFreeFormatFrame(m_lFreeFormatSize, HeaderSampleRate(h), HeaderLsf(h), HeaderPadding(h), pLength,
                                pSeconds);
}

BOOL CMpegAudioStream::MeasureFreeFormatStreamFrame(FrameHeader h, LONG* pLength, double* pSeconds) const {
  if (m_lFreeFormatSize == 0 || !SameFreeFormatStream(h, m_FreeFormatHeader)) return FALSE;
  return MeasureFreeFormatFrame(m_lFreeFormatSize, m_StreamInfo.nSampleRate, m_StreamInfo.bLowSamplingFreq ? 1 : 0,
                                HeaderPadding(h), pLength, pSeconds);
}

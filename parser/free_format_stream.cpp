// The stream's measures of a frame: the probe finds a free-format stream's
// frame size once, from the first frames, and the scan and sample assembly
// measure each free-format frame of the same stream by it. Each later
// frame is checked as any frame is: the next header must follow where its
// length ends.
#include "parser/free_format.h"
#include "parser/stream_facts.h"

bool MeasureScanFrame(const FreeFormatStream& freeFormat, FrameHeader h, LONG* pLength, double* pSeconds) {
  if (MeasureFrame(h, pLength, pSeconds)) return true;
  if (freeFormat.lSize == 0 || !IsValidFrameHeader(h) || !SameFreeFormatStream(h, freeFormat.header)) return false;
  return MeasureFreeFormatFrame(freeFormat.lSize, HeaderSampleRate(h), HeaderLsf(h), HeaderPadding(h), pLength,
                                pSeconds);
}

bool MeasureStreamFrame(const StreamFacts& facts, FrameHeader h, LONG* pLength, double* pSeconds) {
  const StreamInfo& info = facts.info;
  // A header of the stream's own sample rate and lsf, as every frame the
  // scan indexed has, measures the same by its own bits: one lookup for
  // each frame a sample carries.
  const LONG lsf = info.bLowSamplingFreq ? 1 : 0;
  if (MeasureFrame(h, pLength, pSeconds) && HeaderSampleRate(h) == info.nSampleRate && HeaderLsf(h) == lsf)
    return true;
  if (!IsValidFrameHeader(h) || info.nSampleRate <= 0) return false;
  const LONG bitRate = BitRateFor(HeaderLayer(h), lsf, HeaderBitRateIndex(h));
  if (bitRate == 0) {
    // Free format: the header names no bit rate; the stream's size measures it.
    const FreeFormatStream& freeFormat = facts.freeFormat;
    if (freeFormat.lSize == 0 || !SameFreeFormatStream(h, freeFormat.header)) return false;
    return MeasureFreeFormatFrame(freeFormat.lSize, info.nSampleRate, lsf, HeaderPadding(h), pLength, pSeconds);
  }
  *pLength = FrameLength(bitRate, info.nSampleRate, lsf, HeaderPadding(h));
  *pSeconds = FrameDuration(*pLength, bitRate);
  return true;
}

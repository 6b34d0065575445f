/*
 * Turns a free-format frame size, which the caller must already have found, into a bit rate, a
 * padded length and a playing time.
 */
#include "parser/free_format.h"

LONG LayerIIISideInfoSize(FrameHeader h) {
  const bool mono = HeaderChannelCount(h) == 1;
  if (HeaderLsf(h)) return mono ? 9 : 17;
  return mono ? 17 : 32;
}

double FreeFormatBitRate(LONG size, LONG sampleRate, LONG lsf) {
  // FrameLength: size = bit rate * 144000 / (sample rate << lsf).
  return double(size) * double(sampleRate << lsf) / 144000.0;
}

bool MeasureFreeFormatFrame(LONG size, LONG sampleRate, LONG lsf, LONG padding, LONG* pLength,
                            double* pSeconds) {
  if (size <= 4 || size > kMaxFreeFormatFrameSize || sampleRate <= 0) return false;
  // The rate uses the unpadded size: 417 bytes at 44100 Hz with lsf 0 give about 127.7 kbit/s, so
  // an unpadded frame plays 26.1 ms.
  const double bitRate = FreeFormatBitRate(size, sampleRate, lsf);
  *pLength = size + padding;
  *pSeconds = (double(ULONG(*pLength)) * 8.0) / (bitRate * 1000.0);
  return true;
}

LONG MinimumFreeFormatSize(FrameHeader h) {
  return FrameLength(BitRateFor(3, HeaderLsf(h), 1), HeaderSampleRate(h), HeaderLsf(h), 0);
}

// The stream's clock: a Layer III frame always holds the same number of
// samples (1152 for MPEG-1, 576 for MPEG-2 and 2.5), so k frames last
// exactly k x samples-per-frame / sample-rate, whatever their bytes. Every
// time the parser hands out (index end times, the duration, sample times)
// is FramesToReferenceTime of a frame count: exact integers that never
// accumulate a rounding, so the thousandth hour ends where the audio does.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Samples a frame of this sample rate carries: the rate names the version.
inline LONG SamplesPerFrame(LONG sampleRate) { return sampleRate >= 32000 ? 1152 : 576; }

// floor(frames x samples-per-frame x 10^7 / rate) in 100-ns units; 0 for a
// rate of 0 or fewer frames than none. Split into whole seconds and the rest
// so that no product leaves 64 bits for any frame count the index holds.
inline REFERENCE_TIME FramesToReferenceTime(LONGLONG frames, LONG sampleRate) {
  if (sampleRate <= 0 || frames <= 0) return 0;
  const uint64_t samples = uint64_t(frames) * uint64_t(SamplesPerFrame(sampleRate));
  const uint64_t rate = uint64_t(sampleRate);
  return REFERENCE_TIME((samples / rate) * 10000000u + (samples % rate) * 10000000u / rate);
}

// The fewest frames whose time reaches t: the smallest k with
// FramesToReferenceTime(k) >= t (0 for t <= 0). With rate > 0.
inline LONGLONG FramesReachingTime(REFERENCE_TIME t, LONG sampleRate) {
  if (t <= 0 || sampleRate <= 0) return 0;
  // floor(k x spf x 10^7 / rate) >= t  <=>  k >= t x rate / (spf x 10^7); split
  // like the other way so that t x rate cannot overflow.
  const uint64_t unit = uint64_t(SamplesPerFrame(sampleRate)) * 10000000u;
  const uint64_t rate = uint64_t(sampleRate);
  const uint64_t whole = uint64_t(t) / unit, rest = uint64_t(t) % unit;
  const uint64_t k = whole * rate + (rest * rate + unit - 1) / unit;
  return k > uint64_t(INT64_MAX) ? INT64_MAX : LONGLONG(k);
}

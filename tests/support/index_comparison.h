// What two parser streams over the same source know once each has its
// whole index, however it was built: the index entry by entry, the gaps,
// how the scan stopped, the stream's facts (where the audio starts, the
// header frame, the clock, the duration the index gives) and the header
// frame's counts. (What the stream answers a player, Duration and
// AvailableEnd, the callers compare where they ask it.)
// "" when they agree, else the first thing in which they differ.
#pragma once

#include <string>

#include "parser/mpeg_audio_stream.h"

class CMediaSampleDouble;

// Both indexes must be complete (IsIndexComplete); the streams are only read.
std::string CompareWholeIndex(const CMpegAudioStream& a, const CMpegAudioStream& b);
// The entries alone, one by one.
std::string CompareEntries(const CMpegAudioStream& a, const CMpegAudioStream& b);
// Two filled samples: their bytes, times, flags and the setters called.
std::string CompareSample(const CMediaSampleDouble& a, const CMediaSampleDouble& b);
// "what: A, B" for two values that should be equal.
std::string DifferenceText(const std::string& what, long long a, long long b);
// Returns that text from the enclosing function when a and b differ.
#define RETURN_IF_DIFFERENT(what, a, b)                                           \
  do {                                                                            \
    if ((a) != (b)) return DifferenceText(what, (long long)(a), (long long)(b)); \
  } while (0)

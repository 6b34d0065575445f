// The stream's duration before its index is complete: what a host sees from
// the connection on, until the index has counted every frame. The header
// frame's count is exact where its byte count is the file's (the encoders
// that write one count what they wrote); otherwise the frames still to come
// are the bytes left at the indexed part's bytes per frame.
#pragma once

#include "parser/stream_facts.h"

enum class DurationSource {
  kIndexed,      // every frame counted: the exact duration
  kHeaderFrame,  // the header frame's frame count
  kBitRate,      // the indexed part's bytes per frame over the rest
};

struct DurationEstimate {
  REFERENCE_TIME rtDuration;
  LONGLONG llFrames;
  DurationSource source;
};

// lFrames entries are indexed, the last of them ending at llIndexedEnd (0
// frames: the data's start). With bComplete the count is the index's.
DurationEstimate EstimateDuration(const StreamFacts& facts, LONG lFrames, LONGLONG llIndexedEnd, bool bComplete);

// How a tool names the source: "indexed", "estimated from the Xing header",
// "estimated from the bit rate".
const char* DurationSourceText(DurationSource source, HeaderFrameKind kind);

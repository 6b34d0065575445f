// The stream's duration before its index is complete: what a host sees from
// the connection on, until the index has counted every frame. The header
// frame's count is exact where its byte count is the file's (the encoders
// that write one count what they wrote); otherwise the frames still to come
// are the bytes left at the indexed part's bytes per frame.
#pragma once

#include "parser/frame_index.h"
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

// The entries the index builder has made visible when its scan first reads
// past the first window (CReadAhead::kScanWindowSize bytes from the data's
// start): what the connection of a larger stream counts its estimate from.
// The scan reads each frame's header and its first kHeaderFrameProbeBytes
// (to tell a header frame; the header alone of a frame the source ends
// inside), so the read past the window is the one for the first frame
// whose bytes read reach past it, and every entry but the last is visible
// then. Told from the whole index: exact where the frames near the
// window's end follow each other; a search past damage there reads further
// ahead than the frames' own bytes, and the builder may count fewer.
LONG FirstWindowFrames(const StreamFacts& facts, const CFrameIndex& index);

// The duration a host sees as the input connects
// (CMpegAudioStream::StartFrameIndex), from the whole index, worked out on
// the caller's thread: the exact one for a stream whose frame data the
// first window holds, else the estimate from FirstWindowFrames' entries.
DurationEstimate ConnectDurationOf(const StreamFacts& facts, const CFrameIndex& index);

// How a tool names the source: "indexed", "estimated from the Xing header",
// "estimated from the bit rate".
const char* DurationSourceText(DurationSource source, HeaderFrameKind kind);

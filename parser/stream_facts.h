// What the probe found out about the accepted stream, which the scan and
// the sample assembly read: the stream's format and where its frames lie,
// the source's length, the tags after the frames, the free-format frame
// size and the header frame. The scan adds the format its clock counts by.
#pragma once

#include "parser/frame_header.h"
#include "parser/header_frame.h"
#include "parser/stream_info.h"
#include "parser/trailing_tags.h"

// The frame size (without padding) of a free-format stream and its first
// header, whose stream the size belongs to; lSize 0: not free format.
struct FreeFormatStream {
  LONG lSize = 0;
  FrameHeader header = 0;
};

struct StreamFacts {
  static constexpr LONG kTrailerSize = 128;

  StreamInfo info = {};
  // The total length the probe's Length gave: read-ahead stops there.
  LONGLONG llSourceLength = 0;
  // The tags after the last frame (info.llDataEnd is where the first begins).
  TrailingTags trailingTags{0, -1, -1, -1, 0, -1, -1};
  // The source's last 128 bytes, as the probe read them.
  BYTE trailer[kTrailerSize] = {};
  FreeFormatStream freeFormat;
  // The length of the stream's first frame (the header frame's, when one
  // opens it): the bytes per frame a duration is guessed from before any
  // frame is indexed.
  LONG lFirstFrameLength = 0;
  // The header frame the stream opens with (kind kNone: none), which the
  // index leaves out: info.llDataStart is the frame after it.
  HeaderFrameFacts headerFrame = {};
  // The format the index's clock counts by: the probe's, or, when no probe
  // recorded one, the first indexed frame's (0 until there is one).
  LONG nClockSampleRate = 0;
  LONG nClockChannelCount = 0;
};

// The header's own bits, or the free-format size for a free-format header
// of the stream (free_format_stream.cpp): the probe's and the scan's measure.
bool MeasureScanFrame(const FreeFormatStream& freeFormat, FrameHeader h, LONG* pLength, double* pSeconds);

// A frame's length during playback: the stream's sample rate and lsf from
// the probe, with the header's own bit-rate index and padding; its time is
// the clock's, not the measure's seconds.
bool MeasureStreamFrame(const StreamFacts& facts, FrameHeader h, LONG* pLength, double* pSeconds);

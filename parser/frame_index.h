// One entry per frame, in stream order: where the frame starts, how many bytes
// reach to the next frame, and the stream time at which it ends.
#pragma once

#include "platform/platform.h"

struct FrameIndexEntry {
  REFERENCE_TIME rtEndTime;
  LONGLONG llPosition;
  LONG lLength;
  FrameIndexEntry* pNext;
};

// Bytes the index stepped over between two frames: damage the resync could
// not bridge, junk, a tag between two joined files, a part of another
// format. No frame covers them and nothing delivers them; they take no time.
struct IndexGap {
  LONGLONG llPosition;
  LONGLONG llBytes;
};

// Entries tile the stream except where a gap lies between them, so a gap
// shows as a frame that does not begin where the one before it ends.
inline bool FollowsGap(const FrameIndexEntry* pPrevious, const FrameIndexEntry* pNext) {
  return pNext->llPosition != LONGLONG(ULONGLONG(pPrevious->llPosition) + ULONGLONG(LONGLONG(pPrevious->lLength)));
}

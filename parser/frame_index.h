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

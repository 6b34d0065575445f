// The facts about the connected stream that the probe and the index scan record.
#pragma once

#include "platform/platform.h"

struct StreamInfo {
  LONG nSampleRate;
  LONG nChannelCount;
  LONG bLowSamplingFreq;
  LONGLONG llDataEnd;
  LONGLONG llDataStart;
  REFERENCE_TIME rtDuration;
};

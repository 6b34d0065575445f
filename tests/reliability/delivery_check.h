// What a downstream pin may see from the filter, whatever happened on the
// way: after each restart (a discontinuity) a run of consecutive whole
// frames from the frame of the restart time, presentation times from 0,
// times running on between samples (a sample after a gap in the index is a
// discontinuity too, with its times running on, and no sample spans a gap),
// and at most one end-of-stream per run; a new segment before the first
// sample, after every flush and before every restart, the samples' times
// counted from its start at its rate.
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/frame_match.h"
#include "tests/support/recording_sink.h"

struct DeliveryReport {
  std::string error;  // empty when every rule held
  int restarts = 0;
  int endOfStreams = 0;
  int samples = 0;
  int segments = 0;
  int frames = 0;     // frames delivered in all
  int nextFrame = -1; // the frame the next sample would continue with
};

// bRunsReachTheEnd: the source reads cleanly, so an end-of-stream comes
// only after the last frame. bRatesChange: segments may come at any rate
// above 0 (else only at 1), a run going on under a new segment is stamped
// by it, and a restart at a frame's end may be a rate change, which goes
// on with the next frame, as well as a seek to that time, which starts
// with the frame ending there.
DeliveryReport CheckDelivery(const CRecordingSink& sink, const CFrameMatcher& frames, bool bRunsReachTheEnd,
                             bool bRatesChange = false);

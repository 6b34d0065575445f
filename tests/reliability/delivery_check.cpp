#include "tests/reliability/delivery_check.h"

#include "parser/wrapping.h"

using Kind = CRecordingSink::EventKind;

namespace {

std::string KindName(Kind k) {
  switch (k) {
    case Kind::kSample: return "sample";
    case Kind::kRefusedWhileFlushing: return "refused";
    case Kind::kBeginFlush: return "begin-flush";
    case Kind::kEndFlush: return "end-flush";
    case Kind::kEndOfStream: return "end-of-stream";
    case Kind::kNewSegment: return "new-segment";
  }
  return "?";
}

// A media time from the segment's start as a time at the segment's rate,
// truncated toward zero and saturated at the 64-bit range.
REFERENCE_TIME AtRate(REFERENCE_TIME t, double dRate) {
  if (dRate == 1.0) return t;
  const double units = double(t) / dRate;
  if (units > -9223372036854775808.0 && units < 9223372036854775807.0) return int64_t(units);
  return units > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

DeliveryReport CheckDelivery(const CRecordingSink& sink, const CFrameMatcher& frames, bool bRunsReachTheEnd,
                             bool bRatesChange) {
  const std::vector<CRecordingSink::Event> events = sink.Events();
  const std::vector<CRecordingSink::SampleRecord> samples = sink.Samples();
  const std::vector<CRecordingSink::SegmentRecord> segments = sink.Segments();
  DeliveryReport r;
  // The segment the samples are stamped from; none before the first and
  // none after a flush until the next.
  bool bInSegment = false, bSegmentSinceSample = false;
  REFERENCE_TIME segmentStart = 0;
  double segmentRate = 1.0;
  bool sampleInThisRun = false;
  // The last sample's frames end where a gap in the index begins.
  bool bLastEndedAtGap = false;
  REFERENCE_TIME mediaStop = 0, stop = 0;
  auto fail = [&](size_t at, const std::string& why) {
    if (!r.error.empty()) return;
    r.error = "event " + std::to_string(at) + ": " + why + " (events before it:";
    for (size_t j = at >= 6 ? at - 6 : 0; j <= at; ++j) r.error += " " + KindName(events[j].kind);
    r.error += ")";
  };
  for (size_t i = 0; i < events.size() && r.error.empty(); ++i) {
    switch (events[i].kind) {
      case Kind::kSample: {
        const CRecordingSink::SampleRecord& s = samples[events[i].nSample];
        if (s.hrTime != S_OK || s.hrMediaTime != S_OK) {
          fail(i, "a sample without times");
          break;
        }
        if (!bInSegment) {
          fail(i, "a sample outside a segment");
          break;
        }
        if (AtRate(WrapSub(s.llMediaStart, segmentStart), segmentRate) != s.rtStart)
          fail(i, "times not counted from the segment's start");
        int first;
        // The frame a restart may go on with instead: after a rate change,
        // which kept the cursor, the one after the last frame filled (a
        // sample the flush refused was filled too).
        int continued = -1;
        // The sample after a gap in the index is a discontinuity whose
        // times run on; any other discontinuity is a restart. A gap lies
        // ahead only when the last sample ended at it: one that brought no
        // frame has had the gap's discontinuity already (or ended the run),
        // and a restart after it from the same time runs on by its times
        // alone (an empty sample at a seek past a cut last frame after a gap,
        // and the same seek again).
        const bool bGapAhead = bLastEndedAtGap;
        const bool bRunsOn = s.llMediaStart == mediaStop && s.rtStart == stop;
        if (bGapAhead && bRunsOn && !s.bDiscontinuity) fail(i, "the sample after a gap is no discontinuity");
        if (s.bDiscontinuity && !(bGapAhead && bRunsOn)) {
          ++r.restarts;
          if (!bSegmentSinceSample) fail(i, "a restart without a new segment");
          first = frames.EntryForTime(s.llMediaStart);
          if (bRatesChange && first + 1 < frames.Count() && frames.Entry(first).rtEndTime == s.llMediaStart)
            continued = first + 1;
          if (s.rtStart != 0) fail(i, "a restart whose presentation time starts at " + std::to_string(s.rtStart));
        } else {
          if (r.samples == 0) fail(i, "the first sample is no discontinuity");
          // A run that goes on under a new segment (a Stop and a Run, with
          // the rate changed between) is stamped by that segment: only its
          // media times must run on.
          const bool bRestamped = bRatesChange && bSegmentSinceSample;
          if (s.llMediaStart != mediaStop || (s.rtStart != stop && !bRestamped))
            fail(i, "times do not run on from the last sample");
          // After the last frame the cursor stays on it: a run without a
          // seek delivers it again.
          first = r.nextFrame >= frames.Count() ? frames.Count() - 1 : r.nextFrame;
        }
        std::string why;
        int n = frames.Match(s.bytes.data(), s.bytes.size(), first, &why);
        if (n < 0 && continued >= 0) {
          std::string whyContinued;
          n = frames.Match(s.bytes.data(), s.bytes.size(), continued, &whyContinued);
          if (n >= 0) first = continued;
        }
        if (n < 0) fail(i, why);
        for (int k = first + 1; k < first + n; ++k)
          if (FollowsGap(frames.Entry(k - 1), frames.Entry(k))) fail(i, "a sample spans a gap");
        if (size_t(s.lActualLength) != s.bytes.size()) fail(i, "the sample's bytes were not all recorded");
        // A seek near the end of the time range makes the times wrap; what
        // a sample spans does not.
        const int64_t span = WrapSub(s.llMediaStop, s.llMediaStart);
        if (span < 0 || (n == 0 && span != 0))
          fail(i, "a sample lasting " + std::to_string(span) + " for " + std::to_string(n) + " frames");
        if (!s.bSyncPoint || s.bPreroll) fail(i, "sync point or preroll wrong");
        r.nextFrame = first + (n > 0 ? n : 0);
        bLastEndedAtGap = n > 0 && r.nextFrame < frames.Count() &&
                          FollowsGap(frames.Entry(r.nextFrame - 1), frames.Entry(r.nextFrame));
        r.frames += n > 0 ? n : 0;
        mediaStop = s.llMediaStop;
        stop = s.rtStop;
        ++r.samples;
        sampleInThisRun = true;
        bSegmentSinceSample = false;
        break;
      }
      case Kind::kEndOfStream:
        if (!sampleInThisRun) fail(i, "an end-of-stream with no sample since the last one or the last flush");
        if (bRunsReachTheEnd && r.nextFrame != frames.Count())
          fail(i, "an end-of-stream after frame " + std::to_string(r.nextFrame) + " of " +
                      std::to_string(frames.Count()));
        ++r.endOfStreams;
        sampleInThisRun = false;
        break;
      case Kind::kBeginFlush:
        // The worker may still be sending the end of the run before the
        // seek: that end-of-stream arrives during the flush (and a flushing
        // pin drops it). The run after the seek begins with the end of the
        // flush.
        break;
      case Kind::kEndFlush:
        sampleInThisRun = false;
        bInSegment = false;
        break;
      case Kind::kRefusedWhileFlushing:
        break;  // filled before a restart that follows
      case Kind::kNewSegment: {
        const CRecordingSink::SegmentRecord& g = segments[events[i].nSample];
        if (bRatesChange ? !(g.dRate > 0.0) : g.dRate != 1.0) fail(i, "a new segment at rate " + std::to_string(g.dRate));
        bInSegment = bSegmentSinceSample = true;
        segmentStart = g.tStart;
        segmentRate = g.dRate;
        ++r.segments;
        break;
      }
    }
  }
  return r;
}

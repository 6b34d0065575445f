/*
 * Works out how long a stream plays from however much of its index may be counted, and records
 * what the figure rests on. ConnectDurationOf picks the entries to count, with FirstWindowFrames
 * for a larger stream, and hands their number and end to EstimateDuration. That tries a complete
 * index first, then the header frame's count, then the average frame size. Nothing is kept between
 * calls.
 */
#include "parser/duration_estimate.h"

#include "parser/read_ahead.h"
#include "parser/sample_clock.h"

DurationEstimate EstimateDuration(const StreamFacts& facts, LONG lFrames, LONGLONG llIndexedEnd, bool bComplete) {
  const LONG rate = facts.nClockSampleRate != 0 ? facts.nClockSampleRate : facts.info.nSampleRate;
  const auto make = [rate](LONGLONG frames, DurationSource source) {
    return DurationEstimate{FramesToReferenceTime(frames, rate), frames, source};
  };
  if (bComplete) return make(lFrames, DurationSource::kIndexed);
  const HeaderFrameFacts& h = facts.headerFrame;
  const LONGLONG llDataEnd = facts.info.llDataEnd;
  // The frame count is used only when a byte count comes with it and agrees with the bytes from
  // the header frame itself to the data's end.
  if (h.kind != HeaderFrameKind::kNone && h.bHasFrames && h.bHasBytes &&
      DeclaredBytesAgree(h, llDataEnd - h.llPosition))
    return make(LONGLONG(h.ulFrames), DurationSource::kHeaderFrame);
  LONGLONG indexedBytes = llIndexedEnd - facts.info.llDataStart;
  const LONGLONG left = llDataEnd - llIndexedEnd;
  // Before the first entry, the first frame stands for all of them.
  LONG frames = lFrames;
  if (frames <= 0 || indexedBytes <= 0) {
    frames = 1;
    indexedBytes = facts.lFirstFrameLength;
  }
  // Keeps the divisions below from a zero divisor; with no bytes left, the indexed frames are the
  // whole count.
  if (indexedBytes <= 0 || left <= 0) return make(lFrames, DurationSource::kBitRate);
  // Rounded to the nearest frame: left x frames / bytes, split so that the
  // product cannot leave 64 bits.
  const LONGLONG whole = left / indexedBytes, rest = left % indexedBytes;
  // With 10 frames in 4000 bytes and 9000 left: whole 2, rest 1000, so 20 + (10000 + 2000) / 4000
  // = 23 more.
  const LONGLONG more = whole * frames + (rest * frames + indexedBytes / 2) / indexedBytes;
  return make(lFrames + more, DurationSource::kBitRate);
}

LONG FirstWindowFrames(const StreamFacts& facts, const CFrameIndex& index) {
  const LONGLONG llWindowEnd = facts.info.llDataStart + CReadAhead::kScanWindowSize;
  LONG before = 0;
  for (const FrameIndexEntry e : index) {
    LONG read = e.lLength < kHeaderFrameProbeBytes ? e.lLength : kHeaderFrameProbeBytes;
    if (e.llPosition > facts.llSourceLength - read) read = 4;
    // A read that ends exactly at the window's end still fits.
    if (e.llPosition + read > llWindowEnd) break;
    ++before;
  }
  // With no frame past the window, the read after the last one passes it.
  return before > 0 ? before - 1 : 0;
}

DurationEstimate ConnectDurationOf(const StreamFacts& facts, const CFrameIndex& index) {
  const auto endOf = [&](LONG frames) {
    // Entry takes no negative frame number; ending at the data's start makes the indexed bytes 0,
    // which selects the first-frame estimate.
    if (frames == 0) return facts.info.llDataStart;
    const FrameIndexEntry last = index.Entry(frames - 1);
    return last.llPosition + last.lLength;
  };
  if (facts.info.llDataEnd <= facts.info.llDataStart + CReadAhead::kScanWindowSize)
    return EstimateDuration(facts, index.Count(), endOf(index.Count()), true);
  const LONG frames = FirstWindowFrames(facts, index);
  return EstimateDuration(facts, frames, endOf(frames), false);
}

const char* DurationSourceText(DurationSource source, HeaderFrameKind kind) {
  switch (source) {
    case DurationSource::kIndexed:
      return "indexed";
    case DurationSource::kHeaderFrame:
      // Every kind but kVbri gets the Xing wording.
      return kind == HeaderFrameKind::kVbri ? "estimated from the VBRI header" : "estimated from the Xing header";
    case DurationSource::kBitRate:
      break;
  }
  return "estimated from the bit rate";
}

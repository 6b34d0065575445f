/*
 * Drives two parsers over the same bytes in lockstep, one with block reads switched on and one
 * with them off, and turns the first disagreement into text. Each stage must agree before the next
 * begins: the type check, the probe facts, the frame index, then three runs of samples. The runs
 * share the two parsers, so each starts from the state the one before left behind. Prefixes added
 * on the way out name the run and the sample.
 */
#include "tests/support/block_read_comparison.h"

#include <cstring>
#include <memory>

#include "parser/mpeg_audio_stream.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/index_comparison.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/stream_peek.h"

namespace {

struct Run {
  Run(const BlockReadCase& c, BOOL bBlockReads) : reader(c.bytes, c.llReportedLength), stream(&reader) {
    for (const auto& f : c.faults) reader.AddFault(f);
    stream.UseBlockReads(bBlockReads);
  }
  // Declared before the stream, which is built with this reader's address, so the reader is
  // constructed first and destroyed last.
  CPositionalReader reader;
  CMpegAudioStream stream;
};

std::string Differs(const std::string& what, long long single, long long block) {
  return what + ": " + std::to_string(single) + " read one at a time, " + std::to_string(block) +
         " in blocks";
}

// Returns from the enclosing function on a mismatch, so it only fits functions that return a
// std::string. A mismatch evaluates both operands a second time for the message, so they must have
// no side effects.
#define SAME(what, a, b)                                                      \
  do {                                                                        \
    if ((a) != (b)) return Differs(what, (long long)(a), (long long)(b));     \
  } while (0)

std::string CompareFacts(const CMpegAudioStream& a, const CMpegAudioStream& b) {
  const ProbeReport& pa = a.LastProbe();
  const ProbeReport& pb = b.LastProbe();
  SAME("probe verdict", int(pa.verdict), int(pb.verdict));
  SAME("probe position", pa.llPosition, pb.llPosition);
  SAME("probe result", pa.hr, pb.hr);
  SAME("accepted", a.IsStreamAccepted(), b.IsStreamAccepted());
  const StreamInfo& ia = a.GetStreamInfo();
  const StreamInfo& ib = b.GetStreamInfo();
  SAME("sample rate", ia.nSampleRate, ib.nSampleRate);
  SAME("channels", ia.nChannelCount, ib.nChannelCount);
  SAME("lsf", ia.bLowSamplingFreq, ib.bLowSamplingFreq);
  SAME("data start", ia.llDataStart, ib.llDataStart);
  SAME("data end", ia.llDataEnd, ib.llDataEnd);
  SAME("duration", ia.rtDuration, ib.rtDuration);
  return "";
}

// A cursor on no frame becomes -1, so that state compares like a position and Entry is never
// called with kNoFrame.
long long CursorPosition(const CMpegAudioStream& s) {
  return s.Cursor() == CFrameIndex::kNoFrame ? -1 : (long long)s.Index().Entry(s.Cursor()).llPosition;
}

// Fills samples from the cursor until one ends the stream; each S_OK
// sample moves the cursor, so one per entry and one more bound the run.
std::string CompareRun(Run& a, Run& b, LONG capacity, size_t entries, int* pSamples) {
  // With 3 entries n runs from 0 to 4, at most five fills on each side.
  for (size_t n = 0; n <= entries + 1; ++n) {
    // New samples each turn, so nothing left from an earlier fill can hide or cause a difference.
    CComPtr<CMediaSampleDouble> sa, sb;
    sa.Attach(CMediaSampleDouble::Create(capacity));
    sb.Attach(CMediaSampleDouble::Create(capacity));
    const HRESULT ha = a.stream.FillSample(&a.reader, sa.Get());
    const HRESULT hb = b.stream.FillSample(&b.reader, sb.Get());
    ++*pSamples;
    const std::string at = "sample " + std::to_string(n) + ": ";
    if (ha != hb) return Differs(at + "result", ha, hb);
    const std::string d = CompareSample(*sa.Get(), *sb.Get());
    if (!d.empty()) return at + d;
    SAME(at + "cursor", CursorPosition(a.stream), CursorPosition(b.stream));
    SAME(at + "running end", StreamRunningEnd(a.stream), StreamRunningEnd(b.stream));
    // A frame that cannot be read is the same read error on either path.
    SAME(at + "read failed", a.stream.FillReadFailed(), b.stream.FillReadFailed());
    SAME(at + "read error position", a.stream.LastReadError().llPosition, b.stream.LastReadError().llPosition);
    SAME(at + "read error", a.stream.LastReadError().hr, b.stream.LastReadError().hr);
    // Tested only after all the comparisons, so the sample that ends the run and its read error
    // state are checked too. Both results are equal by now, so one side is enough.
    if (ha != S_OK) return "";
  }
  return "";
}

}  // namespace

std::string CompareBlockReads(const BlockReadCase& c, BlockReadReads* pReads) {
  Run single(c, FALSE), block(c, TRUE);
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  const HRESULT ha = single.stream.CheckInputType(&mt);
  const HRESULT hb = block.stream.CheckInputType(&mt);
  std::string d;
  int samples = 0;
  if (ha != hb) return Differs("CheckInputType", ha, hb);
  if (!(d = CompareFacts(single.stream, block.stream)).empty()) return d;
  // The same refusal on both sides counts as agreement; only the index and the sample runs are
  // skipped.
  if (ha == S_OK) {
    const BOOL builtSingle = single.stream.EnsureFrameIndex();
    const BOOL builtBlock = block.stream.EnsureFrameIndex();
    SAME("index built", builtSingle, builtBlock);
    if (!(d = CompareFacts(single.stream, block.stream)).empty()) return d;
    if (!(d = CompareEntries(single.stream, block.stream)).empty()) return d;
    const size_t entries = size_t(single.stream.Index().Count());
    // Added once both indexes exist, so these faults and changes can affect only reads made while
    // filling samples, not the probe or the index.
    for (const auto& f : c.laterFaults) {
      single.reader.AddFault(f);
      block.reader.AddFault(f);
    }
    for (const auto& change : c.laterChanges) {
      single.reader.Change(change.first, change.second);
      block.reader.Change(change.first, change.second);
    }
    const LONG capacity = c.lCapacity < 1 ? 1 : c.lCapacity;
    // A run from the restart; a run again after its end (the last frame
    // once more); a run from a second restart.
    single.stream.PlaceCursorAt(c.rtRestart);
    block.stream.PlaceCursorAt(c.rtRestart);
    if (!(d = CompareRun(single, block, capacity, entries, &samples)).empty()) return "first run, " + d;
    // The cursor is not placed again here, so this run goes on from wherever the first one left
    // it.
    if (!(d = CompareRun(single, block, capacity, entries, &samples)).empty()) return "run again, " + d;
    single.stream.PlaceCursorAt(c.rtSecondRestart);
    block.stream.PlaceCursorAt(c.rtSecondRestart);
    if (!(d = CompareRun(single, block, capacity, entries, &samples)).empty()) return "second restart, " + d;
    // Disconnected before the reader references are counted below.
    single.stream.BreakConnect(PINDIR_INPUT);
    block.stream.BreakConnect(PINDIR_INPUT);
  }
  if (single.reader.AcquiredNotReleased() != 0 || block.reader.AcquiredNotReleased() != 0)
    return "a reader reference was kept";
  // Reached only when everything agreed; an earlier return leaves the caller's struct untouched.
  // The sample count adds up all three runs and is 0 when the type was refused.
  if (pReads != nullptr) {
    pReads->singleReads = single.reader.SyncReads();
    pReads->blockReads = block.reader.SyncReads();
    pReads->samples = samples;
  }
  return "";
}

// Sample assembly on arbitrary bytes, with a fuzzed buffer capacity and a
// fuzzed restart time: every sample holds whole frames, byte for byte the
// source's, in index order from the cursor; times run on without a gap and
// count from 0 after the restart; each run ends, with no endless empty
// samples, and it ends early only where a frame cannot be delivered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/stream_checks.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/wrapping.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/memory_source.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/references.h"
#include "tests/support/stream_peek.h"

namespace {

struct RunExpectation {
  REFERENCE_TIME rtMediaStart;   // where the first sample's media time starts
  REFERENCE_TIME rtSegmentStart; // what presentation times count from
  bool bDiscontinuity;           // the first sample is a restart
};

// Fills samples until the stream ends and checks each against the bytes.
void CheckRun(const std::vector<BYTE>& bytes, CMpegAudioStream& stream, IAsyncReader* pReader,
              LONG capacity, size_t entries, const RunExpectation& expect) {
  // Frame numbers; kNoFrame past the last entry, and before the first
  // frame delivered.
  const CFrameIndex& index = stream.Index();
  LONG next = stream.Cursor();
  LONG previous = CFrameIndex::kNoFrame;  // the frame delivered last
  REFERENCE_TIME mediaEnd = expect.rtMediaStart;
  bool first = true;
  // Each S_OK sample holds a frame, so a run takes at most one sample per
  // entry and the one that ends it.
  for (size_t n = 0;; ++n) {
    FUZZ_CHECK(n <= entries + 1, "no end after %zu samples", n);
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(capacity);
    const HRESULT hr = stream.FillSample(pReader, pSample);
    FUZZ_CHECK(hr == S_OK || hr == S_FALSE, "FillSample gave %08x", unsigned(hr));
    const LONG actual = pSample->ActualLength();
    FUZZ_CHECK(actual >= 0 && actual <= capacity, "data length %d in %d bytes", int(actual),
               int(capacity));
    FUZZ_CHECK(hr == S_FALSE || actual > 0, "an empty sample that does not end the stream");
    LONG offset = 0;
    size_t frames = 0;
    // A sample after a gap in the index is a discontinuity, and no sample
    // spans one.
    const bool bAfterGap = previous != CFrameIndex::kNoFrame && next != CFrameIndex::kNoFrame &&
                           FollowsGap(index.Entry(previous), index.Entry(next));
    while (offset < actual) {
      FUZZ_CHECK(next != CFrameIndex::kNoFrame, "bytes beyond the last frame");
      const FrameIndexEntry entry = index.Entry(next);
      const FrameIndexEntry* const e = &entry;
      if (offset > 0) FUZZ_CHECK(!FollowsGap(index.Entry(previous), entry), "sample %zu spans a gap at %lld", n,
                                 (long long)e->llPosition);
      FUZZ_CHECK(e->lLength <= actual - offset, "a frame split at offset %d", int(offset));
      FUZZ_CHECK(e->llPosition + e->lLength <= LONGLONG(bytes.size()),
                 "frame at %lld delivered past the source's end", (long long)e->llPosition);
      FUZZ_CHECK(std::memcmp(pSample->Data() + offset, bytes.data() + e->llPosition,
                             size_t(e->lLength)) == 0,
                 "frame at %lld differs from the source", (long long)e->llPosition);
      offset += e->lLength;
      previous = next;
      next = next + 1 < index.Count() ? next + 1 : CFrameIndex::kNoFrame;
      ++frames;
    }
    FUZZ_CHECK(pSample->MediaTimeSet() && pSample->TimeSet(), "sample not stamped");
    FUZZ_CHECK(pSample->MediaStart() == mediaEnd, "media start %lld after %lld",
               (long long)pSample->MediaStart(), (long long)mediaEnd);
    // Times near the ends of the 64-bit range wrap; what they span does not.
    const int64_t span = WrapSub(pSample->MediaStop(), pSample->MediaStart());
    FUZZ_CHECK(span >= 0 && span <= int64_t(frames) * 730001, "%zu frames span %lld", frames,
               (long long)span);
    FUZZ_CHECK(frames > 0 || span == 0, "an empty sample with a duration");
    FUZZ_CHECK(pSample->Start() == WrapSub(pSample->MediaStart(), expect.rtSegmentStart) &&
                   pSample->Stop() == WrapSub(pSample->MediaStop(), expect.rtSegmentStart),
               "presentation times not counted from the restart");
    FUZZ_CHECK(pSample->Discontinuity() == ((first && expect.bDiscontinuity) || bAfterGap ? TRUE : FALSE),
               "discontinuity mark on sample %zu", n);
    FUZZ_CHECK(pSample->SyncPoint() && !pSample->Preroll(), "sync point or preroll wrong");
    mediaEnd = pSample->MediaStop();
    first = false;
    DropReference(pSample);
    if (hr == S_FALSE) break;
  }
  // A run that stops before the last frame stops at one that cannot go
  // out, cut off by the source's end or larger than a whole sample, and the
  // cursor waits there.
  if (next != CFrameIndex::kNoFrame) {
    const FrameIndexEntry e = index.Entry(next);
    FUZZ_CHECK(next == stream.Cursor(), "the cursor left the frame that was not delivered");
    FUZZ_CHECK(e.llPosition + e.lLength > LONGLONG(bytes.size()) || e.lLength > capacity,
               "the run ended before the deliverable frame at %lld", (long long)e.llPosition);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const LONG capacity = input.ConsumeIntegralInRange<LONG>(1, 12000);
  const REFERENCE_TIME restart = input.ConsumeIntegral<int64_t>();
  const std::vector<BYTE> bytes = input.ConsumeRemainingBytes<BYTE>();

  CMemorySource* pSource = CMemorySource::Create(bytes);
  pSource->RecordReads(false);
  {
    CMemoryReaderSource readers(pSource);
    CMpegAudioStream stream(&readers);
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG1Audio;
    if (stream.CheckInputType(&mt) == S_OK && stream.EnsureFrameIndex()) {
      const size_t entries = fuzzcheck::CheckIndex(bytes.data(), bytes.size(), stream);
      IAsyncReader* pReader = nullptr;
      FUZZ_CHECK(readers.AcquireReader(&pReader) == S_OK, "no reader");
      stream.PlaceCursorAt(0);
      CheckRun(bytes, stream, pReader, capacity, entries, RunExpectation{0, 0, true});
      // Without a restart the next run continues at the cursor.
      CheckRun(bytes, stream, pReader, capacity, entries,
               RunExpectation{StreamRunningEnd(stream), 0, false});
      stream.PlaceCursorAt(restart);
      const LONG at = stream.Cursor();
      if (at != CFrameIndex::kNoFrame) {
        const FrameIndexEntry e = stream.Index().Entry(at);
        FUZZ_CHECK(e.rtEndTime >= restart || at + 1 == stream.Index().Count(),
                   "restart at %lld placed on a frame ending at %lld", (long long)restart,
                   (long long)e.rtEndTime);
        FUZZ_CHECK(at == 0 || stream.Index().Entry(at - 1).rtEndTime < restart,
                   "restart at %lld skipped the frame ending at %lld", (long long)restart,
                   (long long)stream.Index().Entry(at == 0 ? 0 : at - 1).rtEndTime);
      }
      CheckRun(bytes, stream, pReader, capacity, entries, RunExpectation{restart, restart, true});
      DropReference(pReader);
    }
  }
  DropReference(pSource);
  return 0;
}

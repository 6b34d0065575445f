// Faults under the parser, at every place they can strike: a read error, a
// short read or an error after the bytes arrived, at each read the probe,
// the index scan and the filling of samples make; and an index entry that
// cannot be allocated, at each entry. Every case must end in a clear
// result, an index that still tiles the stream, samples of whole frames
// equal to the source, and nothing held afterwards.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parser/frame_header.h"
#include "parser/mpeg_audio_stream.h"
#include "tests/reliability/frame_match.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/test_stream.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;

// A tag, frames of two sizes, a two-byte gap and a short frame that the
// scan bridges, and a trailing ID3v1 block: every kind of read the probe
// and the scan make.
std::vector<BYTE> TestStream() {
  return StreamBytes()
      .Id3v2(64)
      .Frames(mp3::kMpeg1_44k_128k, 6)
      .Bytes({0, 0})
      .Frames(mp3::kMpeg1_44k_128k_Padded, 4)
      .Frame(mp3::kMpeg1_44k_128k, 416)
      .Frames(mp3::kMpeg1_44k_128k, 5)
      .Id3v1()
      .bytes();
}

// Samples of 3000 bytes hold seven frames, so the fill also meets the
// frame that no longer fits and reads its header again.
constexpr LONG kCapacity = 3000;

// The reads made one at a time are the ones faulted below; the block reads
// (BOOL TRUE) must meet each fault where those meet it, since a fault also
// strikes every longer read that holds its bytes.
struct Parser {
  explicit Parser(const std::vector<BYTE>& bytes, BOOL bBlockReads = FALSE)
      : source(CMemorySource::Create(bytes)), readers(source), stream(&readers) {
    stream.UseBlockReads(bBlockReads);
  }
  ~Parser() { DropReference(source); }

  HRESULT Accept() {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG1Audio;
    return stream.CheckInputType(&mt);
  }
  bool Connect() {
    if (Accept() != S_OK || !stream.EnsureFrameIndex()) return false;
    stream.PlaceCursorAt(0);
    return true;
  }
  IAsyncReader* Reader() { return static_cast<IAsyncReader*>(source); }

  CMemorySource* source;
  CMemoryReaderSource readers;
  CTestStream stream;
};

struct Read {
  LONGLONG llPosition;
  LONG lLength;
  bool operator<(const Read& o) const {
    return llPosition != o.llPosition ? llPosition < o.llPosition : lLength < o.lLength;
  }
};

std::set<Read> DistinctReads(const std::vector<CMemorySource::ReadRecord>& records) {
  std::set<Read> reads;
  for (const auto& r : records) reads.insert(Read{r.llPosition, r.lLength});
  return reads;
}

struct FaultKind {
  const char* name;
  HRESULT hr;
  bool bCopiesAll;  // the bytes arrive and the read still fails
};

const FaultKind kFaultKinds[] = {
    {"Error", E_FAIL, false},
    {"ShortRead", S_FALSE, false},
    {"ErrorAfterTheBytes", HRESULT(0x8007001E) /* read fault */, true},
};

std::string KindName(const ::testing::TestParamInfo<FaultKind>& info) { return info.param.name; }

CMemorySource::ReadFault FaultOn(const Read& read, const FaultKind& kind, int times) {
  // A short read delivers half of what was asked.
  const LONG copied = kind.bCopiesAll ? read.lLength : kind.hr == S_FALSE ? read.lLength / 2 : 0;
  return CMemorySource::ReadFault{read.llPosition, read.lLength, kind.hr, copied, times};
}

std::string Describe(const Read& read) {
  return "read of " + std::to_string(read.lLength) + " at " + std::to_string(read.llPosition);
}

const BOOL kBothWays[] = {FALSE, TRUE};
std::string Way(BOOL bBlockReads) { return bBlockReads ? "block reads" : "one read at a time"; }

// The index still tiles the stream from llDataStart, its end times rise,
// the duration is the last end time, and the last entry is as long as its
// own header says (nothing after it was bridged).
void ExpectSoundIndex(const std::vector<BYTE>& bytes, const CMpegAudioStream& stream) {
  const StreamInfo& info = stream.GetStreamInfo();
  const CFrameIndex& index = stream.Index();
  if (index.Empty()) {
    EXPECT_EQ(info.rtDuration, 0);
    return;
  }
  EXPECT_EQ(index.Entry(0).llPosition, info.llDataStart);
  REFERENCE_TIME end = 0;
  for (LONG i = 0; i < index.Count(); ++i) {
    const FrameIndexEntry e = index.Entry(i);
    EXPECT_GT(e.rtEndTime, end);
    end = e.rtEndTime;
    if (i + 1 < index.Count()) {
      EXPECT_EQ(index.Entry(i + 1).llPosition, e.llPosition + e.lLength);
    } else {
      ASSERT_LE(size_t(e.llPosition) + 4, bytes.size());
      EXPECT_EQ(e.lLength, mp3::LayerThreeFrameLength(MakeFrameHeader(bytes.data() + e.llPosition)));
      EXPECT_EQ(info.rtDuration, e.rtEndTime);
    }
  }
}

struct FillResult {
  int frames = 0;       // frames delivered, counted from the first frame given
  int samples = 0;
  bool ended = false;   // a sample ended the stream (S_FALSE)
  HRESULT hrFailed = S_OK;  // the read error a fill returned, which ends the run
  std::string error;    // a sample that was not whole frames of the source
};

// Fills samples until one ends the stream (at most one a frame and one
// more), matching each against the source from frame first on.
FillResult FillToEnd(Parser& p, const CFrameMatcher& frames, int first) {
  FillResult r;
  for (int n = 0; n <= frames.Count() + 1 && !r.ended; ++n) {
    CMediaSampleDouble* pSample = CMediaSampleDouble::Create(kCapacity);
    const HRESULT hr = p.stream.FillSample(p.Reader(), pSample);
    ++r.samples;
    if (FAILED(hr)) {
      r.hrFailed = hr;
      DropReference(pSample);
      break;
    }
    if (hr != S_OK && hr != S_FALSE) {
      r.error = "FillSample returned " + std::to_string(hr);
    } else {
      r.ended = hr == S_FALSE;
      if (hr == S_OK && pSample->ActualLength() == 0) r.error = "an empty sample that did not end the stream";
      const int matched = frames.Match(pSample->Data(), size_t(pSample->ActualLength()), first + r.frames,
                                       &r.error);
      if (matched >= 0) r.frames += matched;
    }
    DropReference(pSample);
    if (!r.error.empty()) break;
  }
  return r;
}

// ---- the probe

class ProbeFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(ProbeFaults, EveryReadOfTheProbe) {
  const std::vector<BYTE> bytes = TestStream();
  Parser clean(bytes);
  ASSERT_EQ(clean.Accept(), S_OK);
  const StreamInfo cleanInfo = clean.stream.GetStreamInfo();
  const std::set<Read> reads = DistinctReads(clean.source->Reads());
  ASSERT_GE(reads.size(), 10u);

  for (const Read& read : reads) for (BOOL block : kBothWays) {
    SCOPED_TRACE(Describe(read) + ", " + Way(block));
    Parser p(bytes, block);
    const ULONG refs = p.source->RefCount();
    p.source->AddReadFault(FaultOn(read, GetParam(), -1));
    const HRESULT hr = p.Accept();
    EXPECT_EQ(p.source->RefCount(), refs) << "a reader reference was kept";
    const StreamInfo& info = p.stream.GetStreamInfo();
    const bool bTrailer = read.llPosition + read.lLength == LONGLONG(bytes.size());
    if (read.lLength == 1) {
      // The start and the tag size cannot be told: refused.
      EXPECT_EQ(hr, VFW_E_TYPE_NOT_ACCEPTED);
    } else if (bTrailer) {
      // No ID3v1 block can be seen: the frame data runs to the end.
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(info.llDataEnd, LONGLONG(bytes.size()));
      EXPECT_EQ(info.llDataStart, cleanInfo.llDataStart);
    } else if (read.llPosition == cleanInfo.llDataStart && read.lLength > 4) {
      // The first frame's bytes, read for a header frame's tag: a frame
      // that cannot be read whole carries none to trust, and is audio.
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(info.llDataStart, cleanInfo.llDataStart);
      EXPECT_EQ(p.stream.HeaderFrame().kind, HeaderFrameKind::kNone);
    } else if (read.lLength != 4) {
      // A look at what follows the tag (its footer) that fails finds none.
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(info.llDataStart, cleanInfo.llDataStart);
    } else if (GetParam().hr == S_FALSE) {
      // The source ends before the first frame.
      EXPECT_EQ(hr, VFW_E_TYPE_NOT_ACCEPTED);
    } else {
      // An unreadable position holds no header: the first frame is the
      // first whose own header and the two that confirm it can be read.
      LONGLONG expected = cleanInfo.llDataStart;
      while (read.llPosition == expected || read.llPosition == expected + 417 || read.llPosition == expected + 834)
        expected += 417;
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(info.llDataStart, expected);
      EXPECT_EQ(info.llDataEnd, cleanInfo.llDataEnd);
    }
    if (hr == S_OK) {
      p.source->ClearReadFaults();
      ASSERT_TRUE(p.stream.EnsureFrameIndex());
      ExpectSoundIndex(bytes, p.stream);
    } else {
      EXPECT_FALSE(p.stream.IsStreamAccepted());
    }
    p.stream.BreakConnect(PINDIR_INPUT);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeFaults, ::testing::ValuesIn(kFaultKinds), KindName);

// ---- the index scan

class ScanFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(ScanFaults, EveryReadOfTheScanEndsTheIndexBeforeIt) {
  const std::vector<BYTE> bytes = TestStream();
  Parser clean(bytes);
  ASSERT_EQ(clean.Accept(), S_OK);
  clean.source->ClearReads();
  ASSERT_TRUE(clean.stream.EnsureFrameIndex());
  const CFrameMatcher cleanFrames(bytes, clean.stream.Index());
  ASSERT_EQ(cleanFrames.Count(), 16);
  const std::vector<CMemorySource::ReadRecord> order = clean.source->Reads();
  const std::set<Read> reads = DistinctReads(order);

  for (const Read& read : reads) for (BOOL block : kBothWays) {
    SCOPED_TRACE(Describe(read) + ", " + Way(block));
    // The index is the clean one up to the frames appended before the scan
    // first made this read: those whose first bytes it had read by then,
    // the header and then the bytes that would hold a header frame's tag.
    std::set<LONGLONG> headersRead;
    for (const auto& r : order) {
      if (r.llPosition == read.llPosition && r.lLength == read.lLength) break;
      if (r.lLength == kHeaderFrameProbeBytes && r.hr == S_OK && cleanFrames.EntryAt(r.llPosition) >= 0)
        headersRead.insert(r.llPosition);
    }
    const int expected = int(headersRead.size());
    Parser p(bytes, block);
    ASSERT_EQ(p.Accept(), S_OK);
    const ULONG refs = p.source->RefCount();
    p.source->AddReadFault(FaultOn(read, GetParam(), -1));
    EXPECT_TRUE(p.stream.EnsureFrameIndex());
    EXPECT_EQ(p.source->RefCount(), refs) << "a reader reference was kept";
    ExpectSoundIndex(bytes, p.stream);
    int n = 0;
    for (const FrameIndexEntry e : p.stream.Index()) {
      ASSERT_LT(n, cleanFrames.Count());
      EXPECT_EQ(e.llPosition, cleanFrames.Entry(n).llPosition);
      EXPECT_EQ(e.rtEndTime, cleanFrames.Entry(n).rtEndTime);
      ++n;
    }
    EXPECT_EQ(n, expected);
    p.stream.BreakConnect(PINDIR_INPUT);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScanFaults, ::testing::ValuesIn(kFaultKinds), KindName);

// ---- sample assembly

struct FillFaultCase {
  FaultKind kind;
  bool bPersistent;  // every later read there fails too
};

class FillFaults : public ::testing::TestWithParam<FillFaultCase> {};

TEST_P(FillFaults, EveryReadOfTheFillFailsTheRunAtItsFrame) {
  const std::vector<BYTE> bytes = TestStream();
  Parser clean(bytes);
  ASSERT_TRUE(clean.Connect());
  const CFrameMatcher frames(bytes, clean.stream.Index());
  clean.source->ClearReads();
  const FillResult whole = FillToEnd(clean, frames, 0);
  ASSERT_EQ(whole.error, "");
  ASSERT_TRUE(whole.ended);
  ASSERT_EQ(whole.frames, frames.Count());
  const std::set<Read> reads = DistinctReads(clean.source->Reads());

  for (const Read& read : reads) for (BOOL block : kBothWays) {
    SCOPED_TRACE(Describe(read) + ", " + Way(block));
    Parser p(bytes, block);
    ASSERT_TRUE(p.Connect());
    const int at = frames.EntryAt(read.llPosition);
    ASSERT_GE(at, 0) << "the fill read where no frame starts";
    p.source->AddReadFault(FaultOn(read, GetParam().kind, GetParam().bPersistent ? -1 : 1));

    // The run delivers the frames before the failed read, then the fill
    // that meets it returns the read's error (a short read of bytes the
    // source held when indexed is one too): no clean end.
    const HRESULT hrExpected = FAILED(GetParam().kind.hr) ? GetParam().kind.hr : CMpegAudioStream::kSourceShrank;
    const FillResult first = FillToEnd(p, frames, 0);
    EXPECT_EQ(first.error, "");
    if (!GetParam().bPersistent && first.hrFailed == S_OK) {
      // A fault met after some frames of a sample sends them and the next
      // fill reads there again: a fault that does not last is then gone,
      // and nothing is lost.
      EXPECT_TRUE(first.ended);
      EXPECT_EQ(first.frames, frames.Count());
      EXPECT_EQ(p.stream.LastReadError().llPosition, read.llPosition);
      p.stream.BreakConnect(PINDIR_INPUT);
      continue;
    }
    EXPECT_FALSE(first.ended);
    EXPECT_EQ(first.hrFailed, hrExpected);
    EXPECT_EQ(first.frames, at);
    ASSERT_NE(p.stream.Cursor(), CFrameIndex::kNoFrame);
    EXPECT_EQ(p.stream.Index().Entry(p.stream.Cursor()).llPosition, read.llPosition)
        << "the cursor left the frame that failed";
    EXPECT_EQ(p.stream.LastReadError().hr, hrExpected);

    // The next run starts at that frame: it delivers the rest once the
    // source reads again, and fails at once while it does not.
    const FillResult second = FillToEnd(p, frames, at);
    EXPECT_EQ(second.error, "");
    EXPECT_EQ(second.ended, !GetParam().bPersistent);
    EXPECT_EQ(second.hrFailed, GetParam().bPersistent ? hrExpected : S_OK);
    EXPECT_EQ(second.frames, GetParam().bPersistent ? 0 : frames.Count() - at);
    p.stream.BreakConnect(PINDIR_INPUT);
  }
}

std::string FillCaseName(const ::testing::TestParamInfo<FillFaultCase>& info) {
  return std::string(info.param.kind.name) + (info.param.bPersistent ? "Persistent" : "Once");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FillFaults,
                         ::testing::Values(FillFaultCase{kFaultKinds[0], false},
                                           FillFaultCase{kFaultKinds[0], true},
                                           FillFaultCase{kFaultKinds[1], false},
                                           FillFaultCase{kFaultKinds[1], true},
                                           FillFaultCase{kFaultKinds[2], false},
                                           FillFaultCase{kFaultKinds[2], true}),
                         FillCaseName);

// ---- the reads only the block path makes

// Each read that the block path makes and the reads one at a time do not (a
// window of the search or of the scan, a run of frames for a sample) fails
// once or for good: the path goes on with reads one at a time from there,
// and the verdict, the facts, the index and the samples are the clean ones.
class BlockReadFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(BlockReadFaults, FallBackToTheCleanResult) {
  const std::vector<BYTE> bytes = TestStream();
  Parser single(bytes), clean(bytes, TRUE);
  ASSERT_TRUE(single.Connect());
  const std::set<Read> singleReads = DistinctReads(single.source->Reads());
  single.source->ClearReads();
  ASSERT_EQ(FillToEnd(single, CFrameMatcher(bytes, single.stream.Index()), 0).error, "");
  const std::set<Read> singleFillReads = DistinctReads(single.source->Reads());
  ASSERT_TRUE(clean.Connect());
  const CFrameMatcher frames(bytes, clean.stream.Index());
  const StreamInfo cleanInfo = clean.stream.GetStreamInfo();
  std::set<Read> blockOnly;
  for (const Read& r : DistinctReads(clean.source->Reads()))
    if (singleReads.count(r) == 0) blockOnly.insert(r);
  clean.source->ClearReads();
  ASSERT_EQ(FillToEnd(clean, frames, 0).error, "");
  for (const Read& r : DistinctReads(clean.source->Reads()))
    if (singleFillReads.count(r) == 0) blockOnly.insert(r);
  ASSERT_GE(blockOnly.size(), 4u) << "the search window, the scan window and the runs of samples";

  for (const Read& read : blockOnly) for (int times : {1, -1}) {
    SCOPED_TRACE(Describe(read) + (times < 0 ? ", for good" : ", once"));
    Parser p(bytes, TRUE);
    p.source->AddReadFault(FaultOn(read, GetParam(), times));
    ASSERT_TRUE(p.Connect());
    const StreamInfo& info = p.stream.GetStreamInfo();
    EXPECT_EQ(info.llDataStart, cleanInfo.llDataStart);
    EXPECT_EQ(info.llDataEnd, cleanInfo.llDataEnd);
    EXPECT_EQ(info.rtDuration, cleanInfo.rtDuration);
    const CFrameMatcher indexed(bytes, p.stream.Index());
    ASSERT_EQ(indexed.Count(), frames.Count());
    for (int n = 0; n < frames.Count(); ++n) {
      EXPECT_EQ(indexed.Entry(n).llPosition, frames.Entry(n).llPosition);
      EXPECT_EQ(indexed.Entry(n).lLength, frames.Entry(n).lLength);
      EXPECT_EQ(indexed.Entry(n).rtEndTime, frames.Entry(n).rtEndTime);
    }
    const FillResult run = FillToEnd(p, frames, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.frames, frames.Count());
    p.stream.BreakConnect(PINDIR_INPUT);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BlockReadFaults, ::testing::ValuesIn(kFaultKinds), KindName);

// ---- index entries that cannot be allocated

TEST(IndexAllocationFailure, AtEveryEntryTheIndexStopsThereAndPlays) {
  const std::vector<BYTE> bytes = TestStream();
  Parser clean(bytes);
  ASSERT_TRUE(clean.Connect());
  const CFrameMatcher all(bytes, clean.stream.Index());

  for (int limit = 0; limit <= all.Count(); ++limit) for (BOOL block : kBothWays) {
    SCOPED_TRACE("entries available: " + std::to_string(limit) + ", " + Way(block));
    Parser p(bytes, block);
    p.stream.LimitEntries(limit);
    ASSERT_TRUE(p.Connect());
    ExpectSoundIndex(bytes, p.stream);
    // The last frame indexed was not bridged to the next, so its bytes are
    // matched against this index, not the whole one.
    const CFrameMatcher frames(bytes, p.stream.Index());
    EXPECT_EQ(p.stream.Index().Count(), limit);
    // What was indexed plays, and the run ends; an empty index ends at once.
    const FillResult run = FillToEnd(p, frames, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.frames, limit);
    // A seek into the frames that are missing lands on the last one indexed.
    p.stream.PlaceCursorAt(all.Entry(all.Count() - 1).rtEndTime);
    if (limit == 0) {
      EXPECT_EQ(p.stream.Cursor(), CFrameIndex::kNoFrame);
    } else {
      ASSERT_NE(p.stream.Cursor(), CFrameIndex::kNoFrame);
      EXPECT_EQ(p.stream.Index().Entry(p.stream.Cursor()).llPosition, all.Entry(limit - 1).llPosition);
    }
    p.stream.BreakConnect(PINDIR_INPUT);
    EXPECT_TRUE(p.stream.Index().Empty());
  }
}

}  // namespace

// The compact index keeps 10 bytes a frame as offsets from a block's first
// frame; these cases hold what a 32-bit offset or a 16-bit length cannot
// carry as they stand: files past 4 GiB, a gap of gigabytes inside a
// block, positions wrapping at the top of the 64-bit range, the largest
// frames the scan makes. Every entry must come back as it went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser/frame_index.h"
#include "parser/free_format.h"
#include "parser/wrapping.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/positional_reader.h"
#include "tests/support/printers.h"
#include "tests/support/sync_reader_double.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;  // 417 bytes

struct SampleRelease {
  void operator()(CMediaSampleDouble* p) const { p->Release(); }
};
using Sample = std::unique_ptr<CMediaSampleDouble, SampleRelease>;

// What the index must answer, from the entries as appended.
void ExpectSameAs(const CFrameIndex& index, const std::vector<FrameIndexEntry>& model) {
  ASSERT_EQ(index.Count(), LONG(model.size()));
  EXPECT_EQ(index.Empty(), model.empty());
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(index.Entry(LONG(i)), model[i]) << i;
  std::vector<FrameIndexEntry> iterated(index.begin(), index.end());
  EXPECT_EQ(iterated, model);
  for (LONG from : {LONG(0), LONG(model.size() / 2), LONG(model.size())}) {
    std::vector<FrameIndexEntry> tail(index.From(from), index.end());
    EXPECT_EQ(tail, std::vector<FrameIndexEntry>(model.begin() + from, model.end())) << from;
  }
  if (model.empty()) {
    EXPECT_EQ(index.FindForTime(0), CFrameIndex::kNoFrame);
    return;
  }
  EXPECT_EQ(index.Last(), model.back());
  // End times never decrease: the first entry ending at or after t, else the last.
  const auto walk = [&](REFERENCE_TIME t) {
    const auto at = std::partition_point(model.begin(), model.end() - 1,
                                         [&](const FrameIndexEntry& e) { return e.rtEndTime < t; });
    return LONG(at - model.begin());
  };
  std::vector<REFERENCE_TIME> times = {INT64_MIN, -1, 0, INT64_MAX};
  for (const FrameIndexEntry& e : model)
    for (REFERENCE_TIME d : {-1, 0, 1}) times.push_back(e.rtEndTime + d);
  for (REFERENCE_TIME t : times) ASSERT_EQ(index.FindForTime(t), walk(t)) << t;
}

struct Layout {
  const char* name;
  std::vector<FrameIndexEntry> entries;
};

// count frames of length bytes from position, each 26 ms, times from start.
void AddRun(std::vector<FrameIndexEntry>* pOut, LONGLONG position, LONG length, int count,
            REFERENCE_TIME start = -1) {
  REFERENCE_TIME t = start >= 0 ? start : pOut->empty() ? 0 : pOut->back().rtEndTime;
  for (int i = 0; i < count; ++i) {
    t += 260625;
    pOut->push_back(FrameIndexEntry{t, position, length});
    position = LONGLONG(uint64_t(position) + uint64_t(length));
  }
}

std::vector<Layout> Layouts() {
  std::vector<Layout> out;
  Layout many{"three blocks and a part, lengths 417 and 418", {}};
  for (int i = 0; i < 3 * CFrameIndex::kEntriesPerBlock + 77; ++i)
    AddRun(&many.entries, many.entries.empty() ? 0 : many.entries.back().llPosition + many.entries.back().lLength,
           i % 3 == 0 ? 418 : 417, 1);
  out.push_back(many);

  Layout past4G{"positions past 4 GiB, across 2^32 and 2^33", {}};
  AddRun(&past4G.entries, (LONGLONG(1) << 32) - 417 * 600, 417, 2000);
  AddRun(&past4G.entries, (LONGLONG(1) << 33) - 417 * 10, 417, 20);
  out.push_back(past4G);

  Layout gap{"gaps of 5 GiB and of exactly 2^32 - 1 bytes inside a block", {}};
  AddRun(&gap.entries, 1000, 417, 10);
  AddRun(&gap.entries, gap.entries.back().llPosition + 417 + (LONGLONG(5) << 30), 417, 10);
  AddRun(&gap.entries, gap.entries[10].llPosition + 0xFFFFFFFFLL, 417, 10);
  AddRun(&gap.entries, gap.entries.back().llPosition + 417 + 0x100000000LL, 417, 10);
  out.push_back(gap);

  Layout top{"positions wrapping past the top of the range", {}};
  AddRun(&top.entries, INT64_MAX - 1000, 417, 6);
  AddRun(&top.entries, INT64_MIN + 5, 417, 3);  // jumps back to the bottom: a wrapped gap
  AddRun(&top.entries, INT64_MAX - 10, 417, 2);  // and up again: a gap of nearly 2^64
  out.push_back(top);

  Layout lengths{"lengths from 0 to 0xFFFF", {}};
  LONGLONG at = 0;
  for (LONG length : {0, 4, 1441, 8193, 8195, 0xFFFE, 0xFFFF, 417}) {
    AddRun(&lengths.entries, at, length, 1);
    at += length;
  }
  out.push_back(lengths);

  Layout times{"end times far apart and near the top of the range", {}};
  AddRun(&times.entries, 0, 417, 5);
  AddRun(&times.entries, 5 * 417, 417, 5, times.entries.back().rtEndTime + 0xFFFFFFFFLL);
  AddRun(&times.entries, 10 * 417, 417, 5, times.entries.back().rtEndTime + 0x100000000LL);
  AddRun(&times.entries, 15 * 417, 417, 5, INT64_MAX - 6 * 260625);
  out.push_back(times);
  return out;
}

TEST(CompactIndex, EveryEntryComesBackAsAppended) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    CFrameIndex index;
    ExpectSameAs(index, {});
    for (const FrameIndexEntry& e : layout.entries) ASSERT_TRUE(index.Append(e));
    ExpectSameAs(index, layout.entries);
  }
}

// The scan drops a frame that damage cut short and widens the last by the
// resync's skew; both work on the last entry whichever block holds it.
TEST(CompactIndex, DropAndWidenTheLastEntry) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    CFrameIndex index;
    std::vector<FrameIndexEntry> model;
    for (const FrameIndexEntry& e : layout.entries) {
      ASSERT_TRUE(index.Append(e));
      model.push_back(e);
      // Every fifth entry is dropped and every seventh widened and narrowed
      // back by one, as the resync's -1 and +2 do.
      if (model.size() % 5 == 0) {
        index.DropLast();
        model.pop_back();
      } else if (model.size() % 7 == 0 && e.lLength > 0 && e.lLength < CFrameIndex::kMaxLength - 1) {
        index.WidenLast(2);
        index.WidenLast(-1);
        model.back().lLength += 1;
      }
    }
    ExpectSameAs(index, model);
    // Down to nothing, across the blocks, and built up again.
    while (!model.empty()) {
      index.DropLast();
      model.pop_back();
      if (model.size() % 997 == 0) ExpectSameAs(index, model);
    }
    ExpectSameAs(index, model);
    for (const FrameIndexEntry& e : layout.entries) ASSERT_TRUE(index.Append(e));
    ExpectSameAs(index, layout.entries);
    index.Clear();
    ExpectSameAs(index, {});
  }
}

TEST(CompactIndex, ALengthItCannotHoldIsRefusedAndChangesNothing) {
  std::vector<FrameIndexEntry> model;
  AddRun(&model, 0, 417, 3);
  CFrameIndex index;
  for (const FrameIndexEntry& e : model) ASSERT_TRUE(index.Append(e));
  for (LONG length : {-1, CFrameIndex::kMaxLength + 1, LONG(0x7FFFFFFF)}) {
    EXPECT_FALSE(index.Append(FrameIndexEntry{model.back().rtEndTime + 1, 3 * 417, length})) << length;
    ExpectSameAs(index, model);
  }
}

// The longest frame the scan takes is a padded free-format frame of the
// largest size, and the resync widens an entry by at most 2 bytes: well
// inside the 16-bit length.
static_assert(kMaxFreeFormatFrameSize + 1 + 2 <= CFrameIndex::kMaxLength, "a frame length that 16 bits cannot hold");

TEST(CompactIndex, TheLargestFramesAndTheirWideningKeepTheirLengths) {
  const uint32_t kFree = mp3::kFreeFormat;
  const uint32_t kFreePadded = 0xFFFB0264;
  const LONG size = kMaxFreeFormatFrameSize;
  // The third frame is followed by two stray bytes: the resync finds the
  // next header two bytes late and the entry grows to reach it.
  const StreamBytes bytes = StreamBytes()
                                .Frame(kFree, size)
                                .Frame(kFreePadded, size + 1)
                                .Frame(kFreePadded, size + 1 + 2)
                                .Frame(kFree, size)
                                .Frame(kFree, size);
  ParserHarness h(bytes);
  ASSERT_TRUE(h.Connect());
  ASSERT_EQ(h.stream.FreeFormatSize(), size);
  const auto entries = h.Entries();
  ASSERT_EQ(entries.size(), 5u);
  const LONG lengths[] = {size, size + 1, size + 3, size, size};
  LONGLONG position = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].llPosition, position) << i;
    EXPECT_EQ(entries[i].lLength, lengths[i]) << i;
    position += lengths[i];
  }
  // Delivered whole, the widened frame with the two bytes it took in.
  const Sample sample(CMediaSampleDouble::Create(5 * (size + 3)));
  EXPECT_EQ(h.stream.FillSample(h.Reader(), sample.get()), S_FALSE);
  ASSERT_EQ(sample->ActualLength(), LONG(bytes.size()));
  EXPECT_EQ(std::memcmp(sample->Data(), bytes.bytes().data(), bytes.size()), 0);
}

// A reader of a sparse source: pieces of bytes at chosen positions, zeros
// between them, up to a chosen length; nothing is held but the pieces.
class CSparseReader final : public CSyncReaderDouble {
 public:
  void Place(LONGLONG llPosition, std::vector<BYTE> bytes) { m_Pieces.emplace_back(llPosition, std::move(bytes)); }
  void SetLength(LONGLONG llLength) { m_llLength = llLength; }
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override {
    *pTotal = *pAvailable = m_llLength;
    return S_OK;
  }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0) return E_INVALIDARG;
    const LONGLONG end = pos + len > m_llLength ? m_llLength : pos + len;
    std::memset(buf, 0, size_t(len));
    for (const auto& piece : m_Pieces) {
      const LONGLONG from = std::max(pos, piece.first);
      const LONGLONG to = std::min(end, piece.first + LONGLONG(piece.second.size()));
      if (from < to) std::memcpy(buf + (from - pos), piece.second.data() + (from - piece.first), size_t(to - from));
    }
    return end == pos + len ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::pair<LONGLONG, std::vector<BYTE>>> m_Pieces;
  LONGLONG m_llLength = 0;
};

// Thirty frames, then seventeen ID3v2 tags of the largest size (4.3 GiB in
// all) that the scan steps over as one gap, then thirty frames more: the
// frames after the gap lie more than 2^32 bytes past the block's first.
TEST(CompactIndex, AFileOverFourGigabytesWithAGapOfGigabytesInsideABlock) {
  CSparseReader reader;
  const std::vector<BYTE> frames = StreamBytes().Frames(kFrame, 30).bytes();
  const LONGLONG tagBytes = 10 + 0x0FFFFFFF;
  const LONGLONG gapStart = 30 * 417;
  const LONGLONG after = gapStart + 17 * tagBytes;
  reader.Place(0, frames);
  for (int i = 0; i < 17; ++i) reader.Place(gapStart + i * tagBytes, {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F});
  reader.Place(after, frames);
  reader.SetLength(after + 30 * 417);
  ASSERT_GT(after, LONGLONG(1) << 32);

  CTestStream stream(&reader);
  const AM_MEDIA_TYPE mt = StreamType();
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  ASSERT_TRUE(stream.EnsureFrameIndex());
  ASSERT_EQ(stream.GapCount(), 1);
  EXPECT_EQ(stream.Gaps()[0].llPosition, gapStart);
  EXPECT_EQ(stream.Gaps()[0].llBytes, after - gapStart);
  // The n-th frame ends at n frames of 1152 samples; the gap adds nothing.
  std::vector<FrameIndexEntry> model;
  for (int i = 0; i < 60; ++i)
    model.push_back(FrameIndexEntry{mp3::FramesTime(i + 1, 44100), i < 30 ? i * 417 : after + (i - 30) * 417, 417});
  ExpectSameAs(stream.Index(), model);
  EXPECT_EQ(stream.GetStreamInfo().rtDuration, model.back().rtEndTime);

  // Played from a time after the gap: the bytes are the frames' own.
  IAsyncReader* pReader = nullptr;
  ASSERT_EQ(reader.AcquireReader(&pReader), S_OK);
  stream.PlaceCursorAt(model[41].rtEndTime);
  EXPECT_EQ(stream.Cursor(), 41);
  Sample sample(CMediaSampleDouble::Create(8000));
  EXPECT_EQ(stream.FillSample(pReader, sample.get()), S_FALSE);
  ASSERT_EQ(sample->ActualLength(), 19 * 417);
  EXPECT_EQ(std::memcmp(sample->Data(), frames.data() + 11 * 417, size_t(19 * 417)), 0);
  EXPECT_TRUE(sample->Discontinuity());
  // And across it from the start: the sample before the gap ends there,
  // the one after it is a discontinuity.
  stream.PlaceCursorAt(model[20].rtEndTime);
  for (const LONG expected : {LONG(10 * 417), LONG(19 * 417)}) {
    sample.reset(CMediaSampleDouble::Create(8000));
    EXPECT_EQ(stream.FillSample(pReader, sample.get()), S_OK);
    ASSERT_EQ(sample->ActualLength(), expected);
    EXPECT_TRUE(sample->Discontinuity());
  }
  EXPECT_EQ(stream.Cursor(), 49);
  pReader->Release();
  EXPECT_EQ(reader.Refs(), 1u);
}

}  // namespace

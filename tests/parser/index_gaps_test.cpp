// The index past damage: joined files, tags between parts, parts of another
// format, junk, zeros, bytes cut out. Each case states the frames found and
// the gaps recorded; every index must tile the stream with its gaps, and
// the samples made from it must stop at each gap and flag the next one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "parser/stream_tags.h"
#include "parser/wrapping.h"
#include "baseclasses/media_type.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;  // 417 bytes
const uint32_t kOther = mp3::kMpeg2_22k_64k_Mono;  // 208 bytes, 22050 Hz, one channel
const LONGLONG kPart = 20 * 417;                   // 20 frames

REFERENCE_TIME FramesTime(int count) { return mp3::FramesTime(count, 44100); }

// An ID3v2.4 tag whose body is the given bytes; with a footer when asked.
StreamBytes& Id3v2With(StreamBytes& s, const std::vector<BYTE>& body, bool footer) {
  const uint32_t size = uint32_t(body.size());
  const BYTE sizeBytes[4] = {BYTE((size >> 21) & 127), BYTE((size >> 14) & 127), BYTE((size >> 7) & 127),
                             BYTE(size & 127)};
  s.Bytes({'I', 'D', '3', 4, 0, BYTE(footer ? 0x10 : 0), sizeBytes[0], sizeBytes[1], sizeBytes[2], sizeBytes[3]});
  for (BYTE b : body) s.Bytes({b});
  if (footer) s.Bytes({'3', 'D', 'I', 4, 0, 0x10, sizeBytes[0], sizeBytes[1], sizeBytes[2], sizeBytes[3]});
  return s;
}

// An APEv2 tag with header and footer around itemBytes of items.
StreamBytes& ApeTag(StreamBytes& s, BYTE itemBytes) {
  const BYTE size = BYTE(itemBytes + 32);  // items and footer
  s.Bytes({'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, size, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0});
  s.Junk(8, 0).Junk(itemBytes, 'x');
  s.Bytes({'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, size, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80});
  return s.Junk(8, 0);
}

StreamBytes TwoFilesJoined() {
  return StreamBytes().Frames(kFrame, 20).Id3v1().Id3v2(200).Frames(kFrame, 20).Id3v1();
}

StreamBytes WithId3v2Footer() {
  StreamBytes s = StreamBytes().Frames(kFrame, 20);
  return Id3v2With(s, std::vector<BYTE>(100, 0), true).Frames(kFrame, 20);
}

StreamBytes WithApeTag() {
  StreamBytes s = StreamBytes().Frames(kFrame, 20);
  return ApeTag(s, 50).Frames(kFrame, 20);
}

// A picture of 300,000 bytes that is itself a run of the stream's frame
// headers, back to back: only the tag's size keeps it out of the index.
StreamBytes LargePictureMidStream() {
  std::vector<BYTE> picture = StreamBytes().Frames(kFrame, 719).Junk(177, 0xFF).bytes();
  StreamBytes s = StreamBytes().Frames(kFrame, 20);
  return Id3v2With(s, picture, false).Frames(kFrame, 20);
}

// Junk with the stream's own header every 300 bytes: no word is followed
// by two frames, so none is taken.
StreamBytes HeaderLikeJunk() {
  StreamBytes s = StreamBytes().Frames(kFrame, 20).Junk(150, 0x5A);
  for (int i = 0; i < 10; ++i) s.Header(kFrame).Junk(296, 0x5A);
  return s.Frames(kFrame, 20);
}

struct GapCase {
  const char* name;
  StreamBytes bytes;
  size_t frames;
  std::vector<std::pair<LONGLONG, LONGLONG>> gaps;  // position, bytes
  IndexStop stop;
};
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class Gaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(Gaps, FramesFoundAndGapsRecorded) {
  const GapCase& c = GetParam();
  for (BOOL block : {TRUE, FALSE}) {
    SCOPED_TRACE(block ? "block reads" : "per-read");
    ParserHarness h(c.bytes);
    h.stream.UseBlockReads(block);
    ASSERT_EQ(h.Accept(), S_OK);
    ASSERT_EQ(h.stream.BuildFrameIndex(), S_OK);
    const auto entries = h.Entries();
    EXPECT_EQ(entries.size(), c.frames);
    std::vector<std::pair<LONGLONG, LONGLONG>> gaps;
    LONGLONG skipped = 0;
    for (LONG i = 0; i < h.stream.GapCount(); ++i) {
      gaps.emplace_back(h.stream.Gaps()[i].llPosition, h.stream.Gaps()[i].llBytes);
      skipped += h.stream.Gaps()[i].llBytes;
    }
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_EQ(h.stream.SkippedBytes(), skipped);
    EXPECT_EQ(h.stream.LastIndexStop().stop, c.stop);
    // Every frame has the stream's header, is whole, and frames and gaps
    // tile the stream; a gap takes no time.
    LONGLONG covered = h.stream.GetStreamInfo().llDataStart;
    size_t gap = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (gap < gaps.size() && gaps[gap].first == covered) covered += gaps[gap++].second;
      ASSERT_EQ(entries[i].llPosition, covered) << i;
      EXPECT_EQ(entries[i].lLength, 417) << i;
      const std::vector<BYTE>& b = c.bytes.bytes();
      EXPECT_EQ(MakeFrameHeader(&b[size_t(covered)]), kFrame) << i;
      EXPECT_EQ(entries[i].rtEndTime, FramesTime(int(i) + 1)) << i;
      covered += entries[i].lLength;
    }
    EXPECT_EQ(gap, gaps.size());
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(int(c.frames)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gaps,
    ::testing::Values(
        // A clean file: no gap, the trailer stays out as before.
        GapCase{"CleanFile", StreamBytes().Frames(kFrame, 40).Id3v1(), 40, {}, IndexStop::kResyncGaveUp},
        // Same-format parts joined with nothing between are one stream.
        GapCase{"JoinedWithoutTags", StreamBytes().Frames(kFrame, 20).Frames(kFrame, 20), 40, {},
                IndexStop::kReadEnded},
        // The first file's ID3v1 block and the second's ID3v2 tag: one gap.
        GapCase{"TwoFilesJoined", TwoFilesJoined(), 40, {{kPart, 128 + 210}}, IndexStop::kResyncGaveUp},
        GapCase{"ThreeJoinedWithId3v1Between",
                StreamBytes().Frames(kFrame, 20).Id3v1().Frames(kFrame, 20).Id3v1().Frames(kFrame, 20), 60,
                {{kPart, 128}, {2 * kPart + 128, 128}}, IndexStop::kReadEnded},
        GapCase{"Id3v2WithFooter", WithId3v2Footer(), 40, {{kPart, 120}}, IndexStop::kReadEnded},
        GapCase{"ApeTag", WithApeTag(), 40, {{kPart, 32 + 50 + 32}}, IndexStop::kReadEnded},
        GapCase{"LargePictureMidStream", LargePictureMidStream(), 40, {{kPart, 10 + 300000}}, IndexStop::kReadEnded},
        // A tag whose size reaches past the end is not trusted: its header
        // bytes are searched past.
        GapCase{"TagSizePastTheEnd",
                StreamBytes().Frames(kFrame, 20).Bytes({'I', 'D', '3', 4, 0, 0, 0x7F, 0, 0, 0}).Frames(kFrame, 20),
                40, {{kPart, 10}}, IndexStop::kReadEnded},
        // Another sample rate and channel count: not this stream's.
        GapCase{"OtherRateAtTheEnd", StreamBytes().Frames(kFrame, 20).Frames(kOther, 30), 20, {},
                IndexStop::kResyncGaveUp},
        GapCase{"OtherRateAfterATagAtTheEnd", StreamBytes().Frames(kFrame, 20).Id3v2(100).Frames(kOther, 30), 20, {},
                IndexStop::kResyncGaveUp},
        GapCase{"OtherRateBetween", StreamBytes().Frames(kFrame, 20).Frames(kOther, 30).Frames(kFrame, 20), 40,
                {{kPart, 30 * 208}}, IndexStop::kReadEnded},
        GapCase{"OtherRateAfterATagBetween",
                StreamBytes().Frames(kFrame, 20).Id3v2(100).Frames(kOther, 30).Frames(kFrame, 20), 40,
                {{kPart, 110 + 30 * 208}}, IndexStop::kReadEnded},
        // The frame whose header is damaged is lost, and only that one.
        GapCase{"DamageOverOneHeader", StreamBytes().Frames(kFrame, 20).Junk(4, 0x55).Junk(413, 0).Frames(kFrame, 20),
                40, {{kPart, 417}}, IndexStop::kReadEnded},
        GapCase{"HeaderLikeJunk", HeaderLikeJunk(), 40, {{kPart, 150 + 3000}}, IndexStop::kReadEnded},
        GapCase{"BlockOfZeros", StreamBytes().Frames(kFrame, 20).Junk(5000, 0).Frames(kFrame, 20), 40,
                {{kPart, 5000}}, IndexStop::kReadEnded},
        // 200 bytes cut out of the 21st frame: the next frame begins inside
        // the span it declared, so it is dropped and the gap begins with it.
        GapCase{"BytesCutOutOfAFrame", StreamBytes().Frames(kFrame, 20).Frame(kFrame, 217).Frames(kFrame, 20), 40,
                {{kPart, 217}}, IndexStop::kReadEnded},
        // The cut takes the end of one frame and the start of the next.
        GapCase{"BytesCutAcrossTwoFrames",
                StreamBytes().Frames(kFrame, 20).Frame(kFrame, 100).Junk(150, 0).Frames(kFrame, 20), 40,
                {{kPart, 250}}, IndexStop::kReadEnded},
        // Cut short by a tag: the frame goes, the gap holds its head and the tag.
        GapCase{"FrameCutByATag", StreamBytes().Frames(kFrame, 20).Frame(kFrame, 100).Id3v2(300).Frames(kFrame, 20),
                40, {{kPart, 100 + 310}}, IndexStop::kReadEnded},
        // Junk to the end: no frame follows, so no gap; the index ends as before.
        GapCase{"JunkToTheEnd", StreamBytes().Frames(kFrame, 20).Junk(3000, 0x5A), 20, {}, IndexStop::kResyncGaveUp},
        // Two frames of the stream after the damage are not enough to be sure.
        GapCase{"TwoFramesAfterDamage", StreamBytes().Frames(kFrame, 20).Junk(500, 0).Frames(kFrame, 2), 20, {},
                IndexStop::kResyncGaveUp}),
    [](const auto& info) { return std::string(info.param.name); });

// Stereo, joint stereo and dual channel are all two channels: a change
// among them is the same stream, while mono is another.
TEST(Gaps, ChannelModesOfTwoChannelsAreOneStream) {
  const uint32_t kStereo = 0xFFFB9004, kDual = 0xFFFB9084, kMono = 0xFFFB90C4;
  ParserHarness h(StreamBytes().Frames(kFrame, 10).Frames(kStereo, 10).Frames(kDual, 10).Frames(kMono, 10)
                      .Frames(kFrame, 10));
  ASSERT_EQ(h.Accept(), S_OK);
  ASSERT_EQ(h.stream.BuildFrameIndex(), S_OK);
  EXPECT_EQ(h.Entries().size(), 40u);
  ASSERT_EQ(h.stream.GapCount(), 1);
  EXPECT_EQ(h.stream.Gaps()[0].llPosition, 30 * 417);
  EXPECT_EQ(h.stream.Gaps()[0].llBytes, 10 * 417);
}

// A gap every three frames, ten thousand times: the scan keeps one record
// per gap and ends, with every frame.
TEST(Gaps, ManyGapsAreEachRecorded) {
  StreamBytes s;
  for (int i = 0; i < 10000; ++i) s.Frames(kFrame, 3).Junk(7, 0);
  s.Frames(kFrame, 3);
  ParserHarness h(s);
  ASSERT_EQ(h.Accept(), S_OK);
  ASSERT_EQ(h.stream.BuildFrameIndex(), S_OK);
  EXPECT_EQ(h.Entries().size(), 30003u);
  EXPECT_EQ(h.stream.GapCount(), 10000);
  EXPECT_EQ(h.stream.SkippedBytes(), 70000);
  h.stream.ReleaseFrameIndex();
  EXPECT_EQ(h.stream.GapCount(), 0);
  EXPECT_EQ(h.stream.SkippedBytes(), 0);
}

// The output type of a stream with a 300,000-byte picture inside is that
// of its frames alone: the gap's bytes take no time, so they count in
// neither the byte rate nor the block size.
TEST(Gaps, OutputTypeCountsTheFramesOnly) {
  ParserHarness tagged(LargePictureMidStream());
  ParserHarness clean(StreamBytes().Frames(kFrame, 40));
  ASSERT_TRUE(tagged.Connect());
  ASSERT_TRUE(clean.Connect());
  for (int position : {0, 1}) {
    CMediaType a, b;
    ASSERT_EQ(tagged.stream.GetMediaType(position, &a), S_OK);
    ASSERT_EQ(clean.stream.GetMediaType(position, &b), S_OK);
    ASSERT_EQ(a.FormatLength(), b.FormatLength());
    EXPECT_EQ(std::vector<BYTE>(a.Format(), a.Format() + a.FormatLength()),
              std::vector<BYTE>(b.Format(), b.Format() + b.FormatLength()))
        << position;
  }
}

// A reader over bytes whose nth read starting at one position fails: the
// search has read the frame it found, and the scan's own read of it fails.
class CNthReadFails final : public IAsyncReader, public CReaderSource {
 public:
  CNthReadFails(std::vector<BYTE> bytes, LONGLONG llPosition, int nth)
      : m_Bytes(std::move(bytes)), m_llPosition(llPosition), m_nLeft(nth) {}

  HRESULT AcquireReader(IAsyncReader** ppReader) override {
    *ppReader = this;
    return S_OK;
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IAsyncReader)) return E_NOINTERFACE;
    *ppv = static_cast<IAsyncReader*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override {
    if (llPosition == m_llPosition && --m_nLeft == 0) return E_FAIL;
    const LONGLONG size = LONGLONG(m_Bytes.size());
    if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
    const LONGLONG end = llPosition + lLength > size ? size : llPosition + lLength;
    if (end > llPosition) std::memcpy(pBuffer, m_Bytes.data() + llPosition, size_t(end - llPosition));
    return end == llPosition + lLength ? S_OK : S_FALSE;
  }
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override {
    *pTotal = *pAvailable = LONGLONG(m_Bytes.size());
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

 private:
  std::vector<BYTE> m_Bytes;
  LONGLONG m_llPosition;
  int m_nLeft;
};

// The search found the frame after a cut one, and the scan's read of it
// fails: the index ends with the frames before the damage, as it did
// before the search, with no gap after its last frame.
TEST(Gaps, AReadThatFailsAtTheFrameFoundLeavesNoGap) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 20).Frame(kFrame, 217).Frames(kFrame, 20);
  const LONGLONG found = kPart + 217;
  // Read one at a time: the search's reads of the frame found (its header,
  // then its first bytes, which hold no header frame's tag), then the scan's.
  CNthReadFails reader(bytes.bytes(), found, 3);
  CTestStream stream(&reader);
  stream.UseBlockReads(FALSE);
  const AM_MEDIA_TYPE mt = StreamType();
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  ASSERT_EQ(stream.BuildFrameIndex(), S_OK);
  EXPECT_EQ(stream.LastIndexStop().stop, IndexStop::kReadFailed);
  EXPECT_EQ(stream.LastIndexStop().llPosition, found);
  EXPECT_EQ(stream.GapCount(), 0);
  const LONG count = stream.Index().Count();
  // The 21st frame, whose cut the search showed, stays: the scan never
  // took the frame that showed it.
  EXPECT_EQ(count, 21);
  ASSERT_GT(count, 0);
  EXPECT_EQ(stream.Index().Last().llPosition, kPart);
  EXPECT_EQ(stream.GetStreamInfo().rtDuration, FramesTime(21));
  // Every time finds an entry of the list, the last for any time past it.
  EXPECT_EQ(stream.FindEntryForTime(INT64_MAX), count - 1);
  EXPECT_EQ(stream.FindEntryForTime(FramesTime(21) + 1), count - 1);
}

// The entry for a time, in indexes with gaps and dropped frames: the same
// one a walk along the list from the first finds.
TEST(Gaps, FindEntryForTimeAnswersAsAWalkDoes) {
  StreamBytes many;
  for (int i = 0; i < 400; ++i) {
    many.Frames(kFrame, 5);
    if (i % 3 == 0) many.Junk(7, 0);                // a gap
    if (i % 3 == 1) many.Frame(kFrame, 217);        // a frame cut short: dropped
    if (i % 7 == 0) many.Id3v1().Id3v2(50);         // tags between
  }
  many.Frames(kFrame, 5);
  const StreamBytes layouts[] = {TwoFilesJoined(), WithApeTag(), LargePictureMidStream(), HeaderLikeJunk(),
                                 StreamBytes().Frames(kFrame, 20).Frame(kFrame, 217).Frames(kFrame, 20), many};
  for (const StreamBytes& bytes : layouts) {
    ParserHarness h(bytes);
    ASSERT_TRUE(h.Connect());
    const auto entries = h.Entries();
    ASSERT_FALSE(entries.empty());
    ASSERT_GT(h.stream.GapCount(), 0);
    const auto walk = [&](REFERENCE_TIME t) {
      size_t i = 0;
      while (entries[i].rtEndTime < t && i + 1 < entries.size()) ++i;
      return LONG(i);
    };
    std::vector<REFERENCE_TIME> times = {INT64_MIN, -1, 0, INT64_MAX};
    for (const FrameIndexEntry& e : entries) {
      times.push_back(e.rtEndTime - 1);
      times.push_back(e.rtEndTime);
      times.push_back(e.rtEndTime + 1);
    }
    for (REFERENCE_TIME t : times) ASSERT_EQ(h.stream.FindEntryForTime(t), walk(t)) << t;
  }
}

TEST(TagLengthAt, MeasuresTheTagsBetweenStreams) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool id3v1;
    LONGLONG length;
  };
  const Case cases[] = {
      {"Id3v2", {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0}, false, 10 + 128},
      {"Id3v2FooterOnlyInVersion4", {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 5}, false, 15},
      {"Id3v2Footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, false, 25},
      {"Id3v2SizeWithTopBit", {'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 5}, false, 0},
      {"Id3v2VersionFF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 5}, false, 0},
      {"Id3v1Where", {'T', 'A', 'G'}, true, 128},
      {"Id3v1NotWhereNotExpected", {'T', 'A', 'G'}, false, 0},
      {"ApeFooter", {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 7, 0, 0, 200, 0, 0, 0,
                     1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}, false, 32},
      {"ApeHeader", {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 7, 0, 0, 200, 1, 0, 0,
                     1, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 32 + 456},
      {"ApeCut", {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 7}, false, 0},
      {"Nothing", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TagLengthAt(c.bytes.data(), LONG(c.bytes.size()), c.id3v1), c.length) << c.name;
}

struct SampleRelease {
  void operator()(CMediaSampleDouble* p) const { DropReference(p); }
};
using Sample = std::unique_ptr<CMediaSampleDouble, SampleRelease>;

struct Filled {
  HRESULT hr;
  LONG bytes;
  REFERENCE_TIME mediaStart, mediaStop;
  BOOL discontinuity;
  std::vector<BYTE> data;
};

Filled Fill(ParserHarness& h) {
  Sample s(CMediaSampleDouble::Create(8000));
  const HRESULT hr = h.stream.FillSample(h.Reader(), s.get());
  return Filled{hr, s->ActualLength(), s->MediaStart(), s->MediaStop(), s->Discontinuity(),
                std::vector<BYTE>(s->Data(), s->Data() + s->ActualLength())};
}

std::vector<BYTE> Slice(const StreamBytes& s, LONGLONG from, LONGLONG count) {
  return std::vector<BYTE>(s.bytes().begin() + from, s.bytes().begin() + from + count);
}

// 30 frames, 1000 zero bytes, 30 frames: with 19 frames to a sample, the
// second sample ends at the gap, the third begins after it as a
// discontinuity, and the media times run on as the sum of the frames.
TEST(GapSamples, NeverSpanAGapAndFlagTheFirstAfterIt) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 30).Junk(1000, 0).Frames(kFrame, 30);
  for (BOOL block : {TRUE, FALSE}) {
    SCOPED_TRACE(block ? "block reads" : "per-read");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    const Filled s[] = {Fill(h), Fill(h), Fill(h), Fill(h)};
    const LONG frames[] = {19, 11, 19, 11};
    const LONGLONG from[] = {0, 19 * 417, 30 * 417 + 1000, 49 * 417 + 1000};
    const BOOL discontinuity[] = {TRUE, FALSE, TRUE, FALSE};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s[i].bytes, frames[i] * 417);
      EXPECT_EQ(s[i].data, Slice(bytes, from[i], frames[i] * 417));
      EXPECT_EQ(s[i].discontinuity, discontinuity[i]);
      if (i > 0) {
        EXPECT_EQ(s[i].mediaStart, s[i - 1].mediaStop);
      }
      EXPECT_EQ(s[i].hr, i == 3 ? S_FALSE : S_OK);
    }
    // Within the sample truncation, the last end is the index's duration.
    EXPECT_NEAR(double(s[3].mediaStop), double(h.stream.GetStreamInfo().rtDuration), 4.0);
    EXPECT_EQ(h.stream.GetStreamInfo().rtDuration, FramesTime(60));
  }
}

// A seek to a time past the gap delivers the frames after it, from the one
// that holds the time.
TEST(GapSamples, SeekPastAGap) {
  const StreamBytes bytes = TwoFilesJoined();
  ParserHarness h(bytes);
  ASSERT_TRUE(h.Connect());
  h.stream.PlaceCursorAt(FramesTime(22) + 1);  // inside the 23rd frame, the 3rd of the second file
  const LONGLONG third = kPart + 128 + 210 + 2 * 417;
  EXPECT_EQ(h.stream.Index().Entry(h.stream.Cursor()).llPosition, third);
  const Filled s = Fill(h);
  EXPECT_TRUE(s.discontinuity);
  EXPECT_EQ(s.mediaStart, FramesTime(22) + 1);
  EXPECT_EQ(s.bytes, 18 * 417);  // the rest of the second file
  EXPECT_EQ(s.data, Slice(bytes, third, 18 * 417));
  EXPECT_EQ(s.hr, S_FALSE);
  // And back before it: the first file's frames, ending at the gap.
  h.stream.PlaceCursorAt(FramesTime(15));
  const Filled back = Fill(h);
  EXPECT_TRUE(back.discontinuity);
  EXPECT_EQ(back.data, Slice(bytes, 14 * 417, 6 * 417));
  EXPECT_EQ(back.hr, S_OK);
  EXPECT_TRUE(Fill(h).discontinuity);
}

// A stop at the frame before the gap ends the sample there; a later stop
// plays on from the frame after the gap, which is a discontinuity still.
TEST(GapSamples, AStopBeforeAGapKeepsTheGapsDiscontinuity) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 30).Junk(1000, 0).Frames(kFrame, 30);
  for (BOOL block : {TRUE, FALSE}) {
    SCOPED_TRACE(block ? "block reads" : "per-read");
    ParserHarness h(bytes);
    h.stream.UseBlockReads(block);
    ASSERT_TRUE(h.Connect());
    h.stream.PlaceCursorAt(FramesTime(20) + 1);  // inside the 21st frame
    ASSERT_EQ(h.stream.SetStopTime(FramesTime(30) - 1), S_OK);  // inside the 30th frame
    const Filled before = Fill(h);
    EXPECT_EQ(before.hr, S_FALSE);
    EXPECT_EQ(before.data, Slice(bytes, 20 * 417, 10 * 417));
    ASSERT_EQ(h.stream.SetStopTime(FramesTime(60)), S_OK);
    const Filled after = Fill(h);
    EXPECT_TRUE(after.discontinuity);
    EXPECT_EQ(after.mediaStart, before.mediaStop);
    EXPECT_EQ(after.data, Slice(bytes, 30 * 417 + 1000, 19 * 417));
    EXPECT_FALSE(Fill(h).discontinuity);
  }
}

}  // namespace

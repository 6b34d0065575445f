/*
 * Checks how a stream's rate, channels, byte range and duration become the two wave-format blocks
 * offered downstream, and how buffers are then agreed with an allocator. The first tests hand a
 * StreamInfo written out by hand to the record builders and the rate and block-size functions, so
 * no parsing is involved. The negotiation tests go through a stream over synthetic frames instead:
 * it has to be connected before its offered types are read, and those must equal what the builders
 * give for its own StreamInfo. The buffer tests call a static method and need no stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "parser/media_format.h"
#include "baseclasses/media_type.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/allocator_double.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;

// The vector is exactly the record's size and starts zeroed, so comparing it with an expected
// vector checks the length as well as every byte.
std::vector<BYTE> Record(const StreamInfo& info) {
  std::vector<BYTE> out(kFormatRecordSize);
  BuildFormatRecord(info, out.data());
  return out;
}

std::vector<BYTE> Layer3Record(const StreamInfo& info) {
  std::vector<BYTE> out(kLayer3RecordSize);
  BuildLayer3Record(info, out.data());
  return out;
}

// The record read through the SDK's layout, field by field.
MPEGLAYER3WAVEFORMAT Layer3Fields(const BYTE* record) {
  // Copying into a local struct avoids reading it through a byte pointer that may not be aligned
  // for it. The size assertion comes first because a padded layout would shift the fields and make
  // the copy run past a 30-byte record.
  MPEGLAYER3WAVEFORMAT f;
  static_assert(sizeof f == kLayer3RecordSize, "the Layer-3 record is packed");
  std::memcpy(&f, record, sizeof f);
  return f;
}

TEST(FormatRecord, StereoExampleByteForByte) {
  // 4,000,000 bytes over 250 seconds is 16,000 bytes per second, 0x3E80, stored low byte first as
  // 80 3E.
  const StreamInfo info = {44100, 2, 0, 4000000, 0, 2500000000LL};
  const std::vector<BYTE> expected = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x80, 0x3E,
                                      0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x01, 0x00, kFormatExtraByte};
  EXPECT_EQ(Record(info), expected);
  // The expected bytes above use the constant itself, so they would follow any change to it; this
  // line pins its value.
  EXPECT_EQ(kFormatExtraByte, 0);
}

TEST(FormatRecord, MonoLowSamplingFrequency) {
  // The data start of 300 is not subtracted: 1,000,000 bytes over 50 seconds gives 20,000, or
  // 0x4E20, where subtracting would give 19,994. Block alignment stays 4 and the sample width 16
  // although the stream is mono.
  const StreamInfo info = {22050, 1, 1, 1000000, 300, 500000000LL};  // 20000 bytes/s
  const std::vector<BYTE> expected = {0x55, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x20, 0x4E,
                                      0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(Record(info), expected);
}

TEST(Layer3Record, StereoExampleByteForByte) {
  const StreamInfo info = {44100, 2, 0, 4000000, 0, 2500000000LL};
  // The 19-byte record's WAVEFORMATEX with cbSize 12, then wID 1, fdwFlags
  // padding off, nBlockSize 417, nFramesPerBlock 1, nCodecDelay 1393.
  const std::vector<BYTE> expected = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x80, 0x3E,
                                      0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x01, 0x00,
                                      0x02, 0x00, 0x00, 0x00, 0xA1, 0x01, 0x01, 0x00, 0x71, 0x05};
  EXPECT_EQ(Layer3Record(info), expected);
  const std::vector<BYTE> plain = Record(info);
  // Both records must agree up to the sample width. The comparison stops at 16 bytes because
  // cbSize comes next and differs: 1 in the short record, 12 in this one.
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, expected.begin()));
}

TEST(Layer3Record, FieldsAsTheSdkLaysThemOut) {
  const StreamInfo info = {22050, 1, 1, 10400, 0, 13000000};  // 50 frames at 64 kbit/s
  // The temporary vector lives until the end of this statement, and Layer3Fields returns a copy,
  // so f stays valid afterwards.
  const MPEGLAYER3WAVEFORMAT f = Layer3Fields(Layer3Record(info).data());
  EXPECT_EQ(f.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
  EXPECT_EQ(f.wfx.nChannels, 1);
  EXPECT_EQ(f.wfx.nSamplesPerSec, 22050u);
  // 10,400 bytes over 1.3 seconds.
  EXPECT_EQ(f.wfx.nAvgBytesPerSec, 8000u);
  EXPECT_EQ(f.wfx.nBlockAlign, 4);
  EXPECT_EQ(f.wfx.wBitsPerSample, 16);
  EXPECT_EQ(f.wfx.cbSize, MPEGLAYER3_WFX_EXTRA_BYTES);
  EXPECT_EQ(f.wID, MPEGLAYER3_ID_MPEG);
  EXPECT_EQ(f.fdwFlags, DWORD(MPEGLAYER3_FLAG_PADDING_OFF));
  // The quotient is 208.98 and is truncated, not rounded.
  EXPECT_EQ(f.nBlockSize, 208);  // 72 x 64000 / 22050
  EXPECT_EQ(f.nFramesPerBlock, 1);
  EXPECT_EQ(f.nCodecDelay, 1393);
}

struct BlockCase {
  const char* name;
  StreamInfo info;
  // Expected bytes per frame: the byte rate of the data between start and end, times the samples
  // in a frame (1152, or 576 when lsf is 1), over the sampling rate. For 41,700 bytes in 2.60625
  // seconds that is 16,000 x 1152 / 44,100 = 417.96, cut to 417. Zero stands for a size that can't
  // be worked out.
  WORD blockSize;
};
// Cases print by name in test output.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockSize : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSize, FrameLengthAtTheStreamsBitRate) {
  EXPECT_EQ(Layer3BlockSize(GetParam().info), GetParam().blockSize);
}

// {rate, channels, lsf, llDataEnd, llDataStart, rtDuration}; each frame's
// duration is its length at its bit rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSize,
    ::testing::Values(
        // 100 frames of 417 bytes at 128 kbit/s: 144 x 128000 / 44100.
        BlockCase{"Mpeg1At128k44k", {44100, 2, 0, 41700, 0, 26062500}, 417},
        // A tag in front counts in nAvgBytesPerSec but not here.
        BlockCase{"TagInFrontDoesNotCount", {44100, 2, 0, 141700, 100000, 26062500}, 417},
        // Padded and unpadded frames alike: 417.5 bytes on average.
        BlockCase{"PaddingAveragedAway", {44100, 2, 0, 8350, 0, 5218750}, 417},
        BlockCase{"Mpeg1At320k32k", {32000, 2, 0, 14400, 0, 3600000}, 1440},
        BlockCase{"Mpeg2At64k22k", {22050, 1, 1, 10400, 0, 13000000}, 208},
        BlockCase{"Mpeg25At8k8k", {8000, 1, 1, 288, 0, 2880000}, 72},
        // A duration truncated below its exact value only raises the rate.
        BlockCase{"TruncatedDuration", {44100, 2, 0, 41700, 0, 26062499}, 417},
        // The frames' samples as the duration: 417.00004 bytes a frame, not
        // the 416.99 a byte rate truncated first would give.
        BlockCase{"SampleClockDuration", {44100, 2, 0, 8340, 0, mp3::FramesTime(20, 44100)}, 417},
        BlockCase{"NoFrames", {44100, 2, 0, 41700, 0, 0}, 0},
        BlockCase{"NoFrameData", {44100, 2, 0, 500, 500, 10000000}, 0},
        BlockCase{"NoSampleRate", {0, 2, 0, 41700, 0, 26062500}, 0},
        // Far more bytes than frames can hold: capped, not wrapped.
        BlockCase{"Capped", {8000, 1, 0, 1000000000, 0, 10000000}, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
  const char* name;
  // The end offset alone goes into the rate, with no data start beside it, so bytes in front of
  // the frames are counted too.
  LONGLONG dataEnd;
  REFERENCE_TIME duration;
  ULONG rate;
};
// Cases print by name in test output.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class ByteRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ByteRate, LowBitsOfTheQuotient) {
  EXPECT_EQ(AverageBytesPerSecond(GetParam().dataEnd, GetParam().duration), GetParam().rate);
}

// The rate is the end offset times 10,000,000 over the duration in 100 ns units. In the wrapping
// case, INT64_MAX times 10,000,000 leaves -10,000,000 in 64 bits; the signed division gives -1,
// whose low 32 bits are 0xFFFFFFFF. An unsigned division would give another result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteRate,
    ::testing::Values(
        RateCase{"Example", 4000000, 2500000000LL, 16000},
        RateCase{"Truncates", 10, 30000000, 3},
        // No frame indexed: no division, no rate.
        RateCase{"ZeroDuration", 4000000, 0, 0},
        // Only the low 32 bits are kept: 2^32 + 5 bytes per second.
        RateCase{"LowThirtyTwoBits", (LONGLONG(1) << 32) + 5, 10000000, 5},
        // The product wraps in 64 bits rather than overflowing.
        RateCase{"ProductWraps", INT64_MAX, 10000000,
                 ULONG(uint64_t(int64_t(uint64_t(INT64_MAX) * 10000000u) / 10000000))}),
    [](const auto& info) { return std::string(info.param.name); });

// The stream under negotiation holds 20 frames, 8,340 bytes. Construction does not connect it, so
// each test that needs the index calls Connect itself.
struct Negotiation : ParserHarness {
  Negotiation() : ParserHarness(StreamBytes().Frames(mp3::kMpeg1_44k_128k, 20)) {}
};

TEST(GetMediaType, TwoTypesThenNoMore) {
  Negotiation n;
  ASSERT_TRUE(n.Connect());
  CMediaType mt;
  EXPECT_EQ(n.stream.GetMediaType(-1, &mt), E_INVALIDARG);
  // This is a success code, so a caller testing with SUCCEEDED would take the type as filled in.
  // The length check below shows that neither these calls nor the negative position gave it a
  // format block.
  EXPECT_EQ(n.stream.GetMediaType(2, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(n.stream.GetMediaType(INT32_MAX, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(mt.FormatLength(), 0u);
  ASSERT_EQ(n.stream.GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_ZarventMpegLayer3);
  EXPECT_EQ(mt.subtype.Data1, 0x55u);
  EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
  ASSERT_EQ(mt.FormatLength(), 19u);
  // A copy, because the next GetMediaType call replaces the format block in the same mt, and the
  // two blocks are compared at the end.
  const std::vector<BYTE> block(mt.Format(), mt.Format() + 19);
  EXPECT_EQ(block, Record(n.stream.GetStreamInfo()));
  // 20 frames of 417 bytes, each of 1152 samples at 44.1 kHz.
  EXPECT_EQ(block[8] | block[9] << 8 | block[10] << 16 | block[11] << 24,
            8340 * 10000000LL / mp3::FramesTime(20, 44100));

  // Position 1: the same stream as the Layer-3 record, in a type that held
  // the 19-byte block before.
  ASSERT_EQ(n.stream.GetMediaType(1, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_ZarventMpegLayer3);
  EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
  ASSERT_EQ(mt.FormatLength(), 30u);
  const std::vector<BYTE> layer3(mt.Format(), mt.Format() + 30);
  EXPECT_EQ(layer3, Layer3Record(n.stream.GetStreamInfo()));
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 16, layer3.begin()));
  EXPECT_EQ(Layer3Fields(mt.Format()).nBlockSize, 417);
}

TEST(GetMediaType, OtherMembersKeepWhatTheyHeld) {
  Negotiation n;
  ASSERT_TRUE(n.Connect());
  CMediaType mt;
  // Values a fresh type would be unlikely to hold, so a call that reset these members would show.
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1234;
  mt.bTemporalCompression = TRUE;
  ASSERT_EQ(n.stream.GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.lSampleSize, 1234u);
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_TRUE(mt.bTemporalCompression);
}

TEST(GetMediaType, NullType) {
  Negotiation n;
  EXPECT_EQ(n.stream.GetMediaType(0, nullptr), E_POINTER);
  EXPECT_EQ(n.stream.GetMediaType(1, nullptr), E_POINTER);
  // The position is judged before the pointer: past the last type, null is not an error. None of
  // these calls needs a connected stream.
  EXPECT_EQ(n.stream.GetMediaType(2, nullptr), VFW_S_NO_MORE_ITEMS);
}

TEST(CheckTransform, FollowsTheInputTypeOnly) {
  Negotiation n;
  const AM_MEDIA_TYPE in = StreamType();
  const AM_MEDIA_TYPE outputs[] = {StreamType(MEDIATYPE_Stream), StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3),
                                   StreamType(GUID_NULL, GUID_NULL)};
  // Neither a major type equal to the input's nor null GUIDs in the output make a difference.
  for (const AM_MEDIA_TYPE& out : outputs) EXPECT_EQ(n.stream.CheckTransform(&in, &out), S_OK);
  // Three checks acquired one reader, so the verdict on the source is kept between calls. A probe
  // per check would make this 3.
  EXPECT_EQ(n.readers.Acquired(), 1);  // probed once
  const AM_MEDIA_TYPE wrong = StreamType(MEDIATYPE_Audio);
  EXPECT_EQ(n.stream.CheckTransform(&wrong, &in), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(CheckTransform, RefusedSource) {
  // The input type is the accepted one and three whole frames follow, so the refusal comes from
  // the four bytes at the head of the source.
  ParserHarness h(StreamBytes().Bytes({0, 0, 1, 0xBA}).Frames(mp3::kMpeg1_44k_128k, 3));
  const AM_MEDIA_TYPE in = StreamType();
  EXPECT_EQ(h.stream.CheckTransform(&in, &in), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(DecideBufferSize, WithoutAllocatorTheRequestIsTheAnswer) {
  // The values differ from the answer in all four members, so one left unwritten would be noticed.
  ALLOCATOR_PROPERTIES props = {3, 65536, 0, 7};
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(nullptr, &props), S_OK);
  EXPECT_EQ(props.cBuffers, 10);
  EXPECT_EQ(props.cbBuffer, 8000);
  EXPECT_EQ(props.cbAlign, 1);
  EXPECT_EQ(props.cbPrefix, 0);
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(nullptr, nullptr), E_POINTER);
}

struct GrantCase {
  const char* name;
  // What the allocator double reports back, in the order count, size, alignment, prefix.
  ALLOCATOR_PROPERTIES granted;
  HRESULT hr;
};
// Cases print by name in test output.
void PrintTo(const GrantCase& c, std::ostream* os) { *os << c.name; }

class Grant : public ::testing::TestWithParam<GrantCase> {};

TEST_P(Grant, ChecksWhatTheAllocatorGranted) {
  CAllocatorDouble* alloc = CAllocatorDouble::Create();
  alloc->Grant(GetParam().granted);
  // The caller's wishes are overwritten before the allocator is asked, which the LastRequest
  // checks below confirm.
  ALLOCATOR_PROPERTIES props = {1, 1, 1, 1};
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(alloc, &props), GetParam().hr);
  EXPECT_EQ(alloc->SetPropertiesCalls(), 1);
  const ALLOCATOR_PROPERTIES& asked = alloc->LastRequest();
  EXPECT_EQ(asked.cBuffers, 10);
  EXPECT_EQ(asked.cbBuffer, 8000);
  EXPECT_EQ(asked.cbAlign, 1);
  EXPECT_EQ(asked.cbPrefix, 0);
  // Only the test's own reference is left: DecideBufferSize gives back whatever it takes, whether
  // the grant passes or fails.
  EXPECT_EQ(alloc->RefCount(), 1u);
  DropReference(alloc);
}

// Count and size are lower limits, each tested at one below: 9 buffers or 7,999 bytes fail. A
// larger grant passes, even with an alignment of 4 where 1 was asked.
INSTANTIATE_TEST_SUITE_P(Cases, Grant,
                         ::testing::Values(GrantCase{"AsAsked", {10, 8000, 1, 0}, S_OK},
                                           GrantCase{"FewerBuffers", {9, 8000, 1, 0}, E_FAIL},
                                           GrantCase{"SmallerBuffers", {10, 7999, 1, 0}, E_FAIL},
                                           GrantCase{"MoreAndLarger", {20, 16000, 4, 0}, S_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecideBufferSize, FailingSetPropertiesIsReturned) {
  CAllocatorDouble* alloc = CAllocatorDouble::Create();
  alloc->FailSetProperties(VFW_E_ALREADY_COMMITTED);
  ALLOCATOR_PROPERTIES props = {};
  // The allocator's own code comes back unchanged, which lets a caller tell a refused request from
  // a grant that was too small, reported as E_FAIL.
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(alloc, &props), VFW_E_ALREADY_COMMITTED);
  DropReference(alloc);
}

}  // namespace

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parser/media_format.h"
#include "platform/base/media_type.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/allocator_double.h"

namespace {

using mp3::StreamBytes;

std::vector<BYTE> Record(const StreamInfo& info) {
  std::vector<BYTE> out(kFormatRecordSize);
  BuildFormatRecord(info, out.data());
  return out;
}

TEST(FormatRecord, StereoExampleByteForByte) {
  const StreamInfo info = {44100, 2, 0, 4000000, 0, 2500000000LL};
  const std::vector<BYTE> expected = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x80, 0x3E,
                                      0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x01, 0x00, kFormatExtraByte};
  EXPECT_EQ(Record(info), expected);
  EXPECT_EQ(kFormatExtraByte, 0);
}

TEST(FormatRecord, MonoLowSamplingFrequency) {
  const StreamInfo info = {22050, 1, 1, 1000000, 300, 500000000LL};  // 20000 bytes/s
  const std::vector<BYTE> expected = {0x55, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x20, 0x4E,
                                      0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(Record(info), expected);
}

struct RateCase {
  const char* name;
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

struct Negotiation : ParserHarness {
  Negotiation() : ParserHarness(StreamBytes().Frames(mp3::kMpeg1_44k_128k, 20)) {}
};

TEST(GetMediaType, OneTypeAtPositionZero) {
  Negotiation n;
  ASSERT_TRUE(n.Connect());
  CMediaType mt;
  EXPECT_EQ(n.stream.GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(n.stream.GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(mt.FormatLength(), 0u);
  ASSERT_EQ(n.stream.GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_ZarventMpegLayer3);
  EXPECT_EQ(mt.subtype.Data1, 0x55u);
  EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
  ASSERT_EQ(mt.FormatLength(), 19u);
  const std::vector<BYTE> block(mt.Format(), mt.Format() + 19);
  EXPECT_EQ(block, Record(n.stream.GetStreamInfo()));
  // 20 frames of 417 bytes in 0.52125 s.
  EXPECT_EQ(block[8] | block[9] << 8 | block[10] << 16 | block[11] << 24, 8340 * 10000000LL / 5212500);
}

TEST(GetMediaType, OtherMembersKeepWhatTheyHeld) {
  Negotiation n;
  ASSERT_TRUE(n.Connect());
  CMediaType mt;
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
}

TEST(CheckTransform, FollowsTheInputTypeOnly) {
  Negotiation n;
  const AM_MEDIA_TYPE in = StreamType();
  const AM_MEDIA_TYPE outputs[] = {StreamType(MEDIATYPE_Stream), StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3),
                                   StreamType(GUID_NULL, GUID_NULL)};
  for (const AM_MEDIA_TYPE& out : outputs) EXPECT_EQ(n.stream.CheckTransform(&in, &out), S_OK);
  EXPECT_EQ(n.readers.Acquired(), 1);  // probed once
  const AM_MEDIA_TYPE wrong = StreamType(MEDIATYPE_Audio);
  EXPECT_EQ(n.stream.CheckTransform(&wrong, &in), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(CheckTransform, RefusedSource) {
  ParserHarness h(StreamBytes().Bytes({0, 0, 1, 0xBA}).Frames(mp3::kMpeg1_44k_128k, 3));
  const AM_MEDIA_TYPE in = StreamType();
  EXPECT_EQ(h.stream.CheckTransform(&in, &in), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(DecideBufferSize, WithoutAllocatorTheRequestIsTheAnswer) {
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
  ALLOCATOR_PROPERTIES granted;
  HRESULT hr;
};
// Cases print by name in test output.
void PrintTo(const GrantCase& c, std::ostream* os) { *os << c.name; }

class Grant : public ::testing::TestWithParam<GrantCase> {};

TEST_P(Grant, ChecksWhatTheAllocatorGranted) {
  CAllocatorDouble* alloc = CAllocatorDouble::Create();
  alloc->Grant(GetParam().granted);
  ALLOCATOR_PROPERTIES props = {1, 1, 1, 1};
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(alloc, &props), GetParam().hr);
  EXPECT_EQ(alloc->SetPropertiesCalls(), 1);
  const ALLOCATOR_PROPERTIES& asked = alloc->LastRequest();
  EXPECT_EQ(asked.cBuffers, 10);
  EXPECT_EQ(asked.cbBuffer, 8000);
  EXPECT_EQ(asked.cbAlign, 1);
  EXPECT_EQ(asked.cbPrefix, 0);
  EXPECT_EQ(alloc->RefCount(), 1u);
  alloc->Release();
}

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
  EXPECT_EQ(CMpegAudioStream::DecideBufferSize(alloc, &props), VFW_E_ALREADY_COMMITTED);
  alloc->Release();
}

}  // namespace

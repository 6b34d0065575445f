// The index scan records why it stopped and where, at each place it stops.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/parser/parser_harness.h"

namespace {

using mp3::StreamBytes;
const uint32_t kFrame = mp3::kMpeg1_44k_128k;  // 417 bytes

struct StopCase {
  const char* name;
  StreamBytes bytes;
  LONGLONG llFailAt;  // a read there fails with E_FAIL; -1: none
  IndexStop stop;
  LONGLONG llPosition;
  HRESULT hr;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class IndexStopCases : public ::testing::TestWithParam<StopCase> {};

TEST_P(IndexStopCases, RecordTheReasonAndThePosition) {
  const StopCase& c = GetParam();
  ParserHarness h(c.bytes);
  ASSERT_EQ(h.Accept(), S_OK);
  if (c.llFailAt >= 0) h.source->FailReadAt(c.llFailAt, E_FAIL);
  EXPECT_EQ(h.stream.LastIndexStop().stop, IndexStop::kNotRun);
  ASSERT_EQ(h.stream.BuildFrameIndex(), S_OK);
  const IndexStopReport& r = h.stream.LastIndexStop();
  EXPECT_EQ(r.stop, c.stop);
  EXPECT_EQ(r.llPosition, c.llPosition);
  EXPECT_EQ(r.hr, c.hr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexStopCases,
    ::testing::Values(
        StopCase{"ExactEnd", StreamBytes().Frames(kFrame, 10), -1, IndexStop::kReadEnded, 4170, S_FALSE},
        StopCase{"LastFrameCut", StreamBytes().Frames(kFrame, 10).Cut(10), -1, IndexStop::kReadEnded, 4170,
                 S_FALSE},
        // The five readings around 1251 find nothing and no frame follows;
        // the expected position is kept.
        StopCase{"ResyncGaveUp", StreamBytes().Frames(kFrame, 3).Junk(300, 0), -1, IndexStop::kResyncGaveUp, 1251,
                 S_OK},
        // Frames after the damage: the index goes on to the end of the source.
        StopCase{"PastDamage", StreamBytes().Frames(kFrame, 2).Junk(3, 0).Frames(kFrame, 5), -1,
                 IndexStop::kReadEnded, 837 + 5 * 417, S_FALSE},
        // A read error in the search ends the scan there.
        StopCase{"SearchReadFailed", StreamBytes().Frames(kFrame, 3).Junk(300, 0).Frames(kFrame, 5), 1400,
                 IndexStop::kReadFailed, 1400, E_FAIL},
        StopCase{"Id3v1Trailer", StreamBytes().Frames(kFrame, 10).Id3v1(), -1, IndexStop::kResyncGaveUp, 4170,
                 S_OK},
        StopCase{"ReadFailed", StreamBytes().Frames(kFrame, 10), 1251, IndexStop::kReadFailed, 1251, E_FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream whose entries cannot be allocated stops at the first frame.
TEST(IndexStop, OutOfMemoryIsRecorded) {
  ParserHarness h(StreamBytes().Frames(kFrame, 3));
  ASSERT_EQ(h.Accept(), S_OK);
  h.stream.LimitEntries(0);
  ASSERT_EQ(h.stream.BuildFrameIndex(), S_OK);
  EXPECT_EQ(h.stream.LastIndexStop().stop, IndexStop::kOutOfMemory);
  EXPECT_EQ(h.stream.LastIndexStop().llPosition, 0);
}

}  // namespace

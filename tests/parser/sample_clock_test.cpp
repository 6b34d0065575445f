// The sample clock: frame counts to times and back, exact over any length,
// and a ten-hour stream whose sample times never leave its frames' samples.
#include <gtest/gtest.h>

#include <cstring>

#include "parser/sample_clock.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/sync_reader_double.h"

namespace {

const LONG kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

TEST(SampleClock, FramesToTimeTruncatesOnce) {
  for (LONG rate : kRates) {
    SCOPED_TRACE(rate);
    for (LONGLONG frames : {0LL, 1LL, 2LL, 3LL, 1000LL, 1378125LL, 2147483646LL})
      EXPECT_EQ(FramesToReferenceTime(frames, rate), mp3::FramesTime(frames, rate)) << frames;
  }
  // Exact where the samples make whole 100-ns units: 1152 at 48 kHz is 24 ms.
  EXPECT_EQ(FramesToReferenceTime(1, 48000), 240000);
  EXPECT_EQ(FramesToReferenceTime(1, 8000), 720000);
  EXPECT_EQ(FramesToReferenceTime(-1, 44100), 0);
  EXPECT_EQ(FramesToReferenceTime(5, 0), 0);
}

TEST(SampleClock, FramesReachingTimeIsTheInverse) {
  for (LONG rate : kRates) {
    SCOPED_TRACE(rate);
    for (LONGLONG k : {1LL, 2LL, 77LL, 1378125LL, 689063LL, 2147483646LL}) {
      const REFERENCE_TIME t = FramesToReferenceTime(k, rate);
      // t is reached by k frames and no fewer; one unit more needs one more.
      EXPECT_EQ(FramesReachingTime(t, rate), k) << k;
      if (FramesToReferenceTime(k + 1, rate) > t) {
        EXPECT_EQ(FramesReachingTime(t + 1, rate), k + 1) << k;
      }
    }
  }
  EXPECT_EQ(FramesReachingTime(0, 44100), 0);
  EXPECT_EQ(FramesReachingTime(-5, 44100), 0);
  EXPECT_GT(FramesReachingTime(INT64_MAX, 8000), 0);  // no overflow at the end of time
}

// Ten hours of 128 kbit/s frames at 44.1 kHz (1,378,125 frames, 575 MB),
// made up as they are read: no byte is stored.
class CTenHourReader final : public CSyncReaderDouble {
 public:
  static constexpr LONGLONG kFrames = 1378125;  // 36,000 s x 44,100 / 1152
  static constexpr LONGLONG kLength = kFrames * 417;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override {
    *pTotal = *pAvailable = kLength;
    return S_OK;
  }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0) return E_INVALIDARG;
    const LONGLONG end = pos + len > kLength ? kLength : pos + len;
    std::memset(buf, 0, size_t(len));
    static const BYTE header[4] = {0xFF, 0xFB, 0x90, 0x64};
    for (LONGLONG frame = pos / 417 * 417; frame < end; frame += 417)
      for (int i = 0; i < 4; ++i)
        if (frame + i >= pos && frame + i < end) buf[frame + i - pos] = header[i];
    return end == pos + len ? S_OK : S_FALSE;
  }
};

TEST(SampleClock, TenHoursEndWhereTheirSamplesDo) {
  CTenHourReader reader;
  CTestStream stream(&reader);
  const AM_MEDIA_TYPE mt = StreamType();
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  ASSERT_TRUE(stream.EnsureFrameIndex());
  ASSERT_EQ(stream.Index().Count(), CTenHourReader::kFrames);
  // 36,000 s exactly: a byte-derived clock (417 bytes at 128 kbit/s is
  // 26.0625 ms, not 26.1224) would end 82 s early.
  EXPECT_EQ(stream.GetStreamInfo().rtDuration, 36000LL * 10000000);
  EXPECT_EQ(stream.Index().Last().rtEndTime, 36000LL * 10000000);

  // Every sample starts where the one before it stopped and stops at the
  // time of the frames delivered so far.
  IAsyncReader* pReader = nullptr;
  ASSERT_EQ(reader.AcquireReader(&pReader), S_OK);
  stream.PlaceCursorAt(0);
  CMediaSampleDouble* sample = CMediaSampleDouble::Create(8000);
  LONGLONG delivered = 0;
  REFERENCE_TIME stop = 0;
  HRESULT hr = S_OK;
  while (hr == S_OK) {
    hr = stream.FillSample(pReader, sample);
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
    delivered += sample->ActualLength() / 417;
    ASSERT_EQ(sample->MediaStart(), stop);
    ASSERT_EQ(sample->MediaStop(), mp3::FramesTime(delivered, 44100)) << delivered;
    stop = sample->MediaStop();
  }
  EXPECT_EQ(delivered, CTenHourReader::kFrames);
  EXPECT_EQ(stop, stream.GetStreamInfo().rtDuration);

  // A seek to 5:00:00 lands in the frame that plays then: 18,000 s is
  // 793,800,000 samples, inside frame 689,063 (from 1).
  const REFERENCE_TIME fiveHours = 18000LL * 10000000;
  stream.PlaceCursorAt(fiveHours);
  EXPECT_EQ(stream.Cursor(), 689062);
  EXPECT_LT(mp3::FramesTime(689062, 44100), fiveHours);
  EXPECT_GE(mp3::FramesTime(689063, 44100), fiveHours);
  EXPECT_EQ(stream.Index().FindForTime(fiveHours), 689062);
  DropReference(sample);
  pReader->Release();
}

}  // namespace

// The medium source: what a read costs (on a virtual clock, not timed), the
// growing file's length and reads past its available end, and the waits
// that a flush and Cancel end.
#include "tests/support/medium_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using Time = CMediumClock::Time;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Gives each byte a value that follows from its position. As 7 is odd, the values repeat only
// after 256 bytes, so a copy from a slightly wrong offset shows.
std::vector<BYTE> Counting(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = BYTE(i * 7 + 3);
  return bytes;
}

// Rounds as Fetch does, so that tests can compare times exactly: for kLanShare and 131,072 bytes,
// 0.001 s + 0.01048576 s is 11,485,760 ns. The medium's rate must not be zero.
Time Cost(const CMediumSource::Medium& m, LONGLONG bytes) {
  return Time(Time::rep(std::llround((m.secondsPerRequest + double(bytes) / m.bytesPerSecond) * 1e9)));
}

// Runs each test on a virtual clock starting at zero, so that costs are exact and cost no real
// time. The tests keep their own copy of the bytes to compare with what the source delivers.
struct MediumSourceTest : ::testing::Test {
  void Make(size_t size, const CMediumSource::Medium& medium) {
    bytes = Counting(size);
    // The source shares the fixture's current clock, so a test that wants a fresh one must replace
    // it before calling Make.
    source.Attach(CMediumSource::Create(bytes, medium, clock));
    source->RecordReads(false);
  }
  IAsyncReader* Reader() { return static_cast<IAsyncReader*>(source.Get()); }
  // Waits (bounded) until a read is waiting for the file to grow.
  bool UntilWaitingForBytes() {
    // Up to 5000 sleeps of 1 ms. The count rises under the source's lock, which the reader gives
    // up only by waiting or finishing, so a count seen here means that the read has reached its
    // wait.
    for (int i = 0; i < 5000; ++i) {
      if (source->GetMediumCounts().waitsForBytes > 0) return true;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
  }

  std::shared_ptr<CVirtualMediumClock> clock = std::make_shared<CVirtualMediumClock>();
  std::vector<BYTE> bytes;
  CComPtr<CMediumSource> source;
};

// Four reads trace the window of the last request: a first fetch, a read at its very end, one that
// crosses it and one far beyond it.
TEST_F(MediumSourceTest, ARequestCostsItsLatencyAndTheReadAheadAtTheRate) {
  const auto& share = CMediumSource::kLanShare;
  Make(1 << 20, share);
  BYTE buffer[4];
  ASSERT_EQ(S_OK, Reader()->SyncRead(1000, 4, buffer));
  EXPECT_EQ(bytes[1000], buffer[0]);
  EXPECT_EQ(Cost(share, 128 * 1024), clock->Now());  // 1 ms + 131,072 bytes at 12.5 MB/s
  // Inside what that request fetched: nothing more.
  ASSERT_EQ(S_OK, Reader()->SyncRead(1000 + 128 * 1024 - 4, 4, buffer));
  EXPECT_EQ(Cost(share, 128 * 1024), clock->Now());
  EXPECT_EQ(1, source->GetMediumCounts().requests);
  // A read that runs past it fetches from where it ended, a read-ahead more.
  ASSERT_EQ(S_OK, Reader()->SyncRead(1000 + 128 * 1024 - 2, 4, buffer));
  // The first two bytes were already held, so fetching starts at 132,072, where the first request
  // ended, and takes a full read-ahead.
  EXPECT_EQ(2 * Cost(share, 128 * 1024), clock->Now());
  // A read larger than the read-ahead is one request of its size.
  std::vector<BYTE> large(256 * 1024);
  ASSERT_EQ(S_OK, Reader()->SyncRead(600000, LONG(large.size()), large.data()));
  EXPECT_EQ(2 * Cost(share, 128 * 1024) + Cost(share, 256 * 1024), clock->Now());
  EXPECT_EQ(bytes[600000 + 1234], large[1234]);
  const CMediumSource::MediumCounts counts = source->GetMediumCounts();
  EXPECT_EQ(3, counts.requests);
  // Two read-aheads of 128 KiB and one request of 256 KiB.
  EXPECT_EQ(4 * 128 * 1024, counts.bytesFetched);
  // The requests ran one after another with nothing else moving the clock, so the busy time equals
  // the clock.
  EXPECT_EQ(clock->Now(), counts.busy);
}

// Runs the same reads with and without keeping. Without it, the second request replaces the first
// window, so going back to 2000 costs a fourth request.
TEST_F(MediumSourceTest, AMediumThatKeepsWhatItFetchedServesItAgainForNothing) {
  struct Case {
    bool bKeeps;
    int requests;  // for the four reads below
  };
  for (const Case c : {Case{false, 4}, Case{true, 3}}) {
    CMediumSource::Medium share = CMediumSource::kLanShare;
    share.bKeepsFetched = c.bKeeps;
    // Each case starts at time zero with its own clock, which Make then passes to the new source.
    clock = std::make_shared<CVirtualMediumClock>();
    Make(1 << 20, share);
    BYTE buffer[4];
    ASSERT_EQ(S_OK, Reader()->SyncRead(1000, 4, buffer));            // fetches [1000, 1000 + 128 KiB)
    ASSERT_EQ(S_OK, Reader()->SyncRead(600000, 4, buffer));          // elsewhere
    ASSERT_EQ(S_OK, Reader()->SyncRead(2000, 4, buffer));            // back inside the first fetch
    ASSERT_EQ(S_OK, Reader()->SyncRead(200000, 4, buffer));          // past what either fetched
    EXPECT_EQ(bytes[200003], buffer[3]);
    EXPECT_EQ(c.requests, source->GetMediumCounts().requests) << "keeps: " << c.bKeeps;
    EXPECT_EQ(c.requests * 128 * 1024, source->GetMediumCounts().bytesFetched) << "keeps: " << c.bKeeps;
  }
}

// Only the two reads made while recording is on may appear, although the reads around them cost
// time too.
TEST_F(MediumSourceTest, TheTimedRecordGivesEachReadItsTimesAndWhatItFetched) {
  const auto& share = CMediumSource::kLanShare;
  Make(1 << 20, share);
  BYTE buffer[4];
  ASSERT_EQ(S_OK, Reader()->SyncRead(0, 4, buffer));  // not recorded yet
  source->RecordTimedReads(true);
  ASSERT_EQ(S_OK, Reader()->SyncRead(500000, 4, buffer));
  ASSERT_EQ(S_OK, Reader()->SyncRead(500004, 4, buffer));
  source->RecordTimedReads(false);
  ASSERT_EQ(S_OK, Reader()->SyncRead(900000, 4, buffer));
  const std::vector<CMediumSource::TimedRead> reads = source->TimedReads();
  ASSERT_EQ(2u, reads.size());
  EXPECT_EQ(std::this_thread::get_id(), reads[0].thread);
  EXPECT_EQ(500000, reads[0].llPosition);
  EXPECT_EQ(4, reads[0].lLength);
  // The unrecorded first read moved the clock by one request, which is when this read arrives.
  EXPECT_EQ(Cost(share, 128 * 1024), reads[0].arrived);
  EXPECT_EQ(2 * Cost(share, 128 * 1024), reads[0].ended);
  EXPECT_EQ(128 * 1024, reads[0].llFetched);
  // Inside the fetch: no cost, nothing fetched.
  EXPECT_EQ(500004, reads[1].llPosition);
  EXPECT_EQ(reads[0].ended, reads[1].arrived);
  EXPECT_EQ(reads[1].arrived, reads[1].ended);
  EXPECT_EQ(0, reads[1].llFetched);
}

TEST_F(MediumSourceTest, TheLastRequestFetchesOnlyWhatTheFileHolds) {
  const auto& stick = CMediumSource::kUsbStick;
  Make(200000, stick);
  BYTE buffer[100];
  // Only 50 of the 100 bytes exist, hence S_FALSE, and the request is charged for those 50 without
  // a full read-ahead.
  EXPECT_EQ(S_FALSE, Reader()->SyncRead(199950, 100, buffer));
  EXPECT_EQ(Cost(stick, 50), clock->Now());
  EXPECT_EQ(50, source->GetMediumCounts().bytesFetched);
}

TEST_F(MediumSourceTest, ThePageCacheCostsNothing) {
  Make(300000, CMediumSource::kPageCache);
  std::vector<BYTE> buffer(300000);
  ASSERT_EQ(S_OK, Reader()->SyncRead(0, LONG(buffer.size()), buffer.data()));
  EXPECT_EQ(Time(0), clock->Now());
  // A medium with neither rate nor latency leaves Fetch before anything is counted.
  EXPECT_EQ(0, source->GetMediumCounts().requests);
}

TEST_F(MediumSourceTest, TheAvailableLengthGrowsAtItsRateUpToTheTotal) {
  Make(10000, CMediumSource::kPageCache);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, Reader()->Length(&total, &available));
  // Before SetAvailable is called the whole file counts as available.
  EXPECT_EQ(10000, available);
  source->SetAvailable(1000, 1e6);  // a byte a microsecond
  ASSERT_EQ(S_OK, Reader()->Length(&total, &available));
  EXPECT_EQ(10000, total);
  EXPECT_EQ(1000, available);
  clock->Advance(microseconds(2500));
  ASSERT_EQ(S_OK, Reader()->Length(&total, &available));
  EXPECT_EQ(3500, available);
  clock->Advance(milliseconds(100));
  ASSERT_EQ(S_OK, Reader()->Length(&total, &available));
  // The rate alone would give 103,500 bytes by now, so this checks the cap at the total.
  EXPECT_EQ(10000, available);
}

// With the default rate of zero nothing grows by itself, so each value comes from the calls alone.
TEST_F(MediumSourceTest, SettingTheAvailableEndAgainNeverTakesBytesBack) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(4000);
  source->SetAvailable(2000);
  EXPECT_EQ(4000, source->AvailableNow());
  source->SetAvailable(6000);
  EXPECT_EQ(6000, source->AvailableNow());
}

// The read moves the virtual clock to the moment its last byte arrives, so no second thread is
// needed.
TEST_F(MediumSourceTest, AReadPastTheAvailableEndWaitsUntilTheBytesArrive) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(1000, 1e6);
  BYTE buffer[100];
  ASSERT_EQ(S_OK, Reader()->SyncRead(5000, 100, buffer));
  EXPECT_EQ(bytes[5099], buffer[99]);
  // The read ends at byte 5100 and 1000 were there at the start: 4100 bytes at one per
  // microsecond. The upper bound leaves a microsecond for rounding up.
  EXPECT_GE(clock->Now(), microseconds(4100));
  EXPECT_LE(clock->Now(), microseconds(4101));
  EXPECT_EQ(1, source->GetMediumCounts().waitsForBytes);
}

TEST_F(MediumSourceTest, AReadPastTheAvailableEndEndsShortWhereTheFileIsBeingWritten) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(5050, 0, CMediumSource::PastAvailable::kShortRead);
  BYTE buffer[100] = {};
  LONG copied = 0;
  // Called directly rather than through SyncRead, because ReadAt reports how many bytes it copied.
  EXPECT_EQ(S_FALSE, source->ReadAt(5000, 100, buffer, &copied));
  EXPECT_EQ(50, copied);
  EXPECT_EQ(bytes[5049], buffer[49]);
  // Starting beyond the available end is a short read of zero bytes, not an error.
  EXPECT_EQ(S_FALSE, source->ReadAt(6000, 100, buffer, &copied));
  EXPECT_EQ(0, copied);
  EXPECT_EQ(Time(0), clock->Now());
}

// At rate zero the reader sleeps on the condition variable, so it takes a real second thread and a
// later SetAvailable to wake it.
TEST_F(MediumSourceTest, AWaitingReadGetsItsBytesWhenTheFileGrows) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(1000);
  BYTE buffer[100] = {};
  HRESULT hr = E_FAIL;
  std::thread reader([&] { hr = Reader()->SyncRead(3000, 100, buffer); });
  // An expectation rather than an assertion: returning here would destroy a thread not yet joined,
  // which ends the program.
  EXPECT_TRUE(UntilWaitingForBytes());
  // Wakes the reader, but its range ends at 3100, so it must go on waiting.
  source->SetAvailable(3050);  // not yet enough
  source->SetAvailable(3100);
  // The join comes before hr and buffer are read, since the reader thread writes both.
  reader.join();
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(bytes[3099], buffer[99]);
}

// The flush must end the wait in progress, refuse new waits until EndFlush, and leave the source
// usable afterwards.
TEST_F(MediumSourceTest, AFlushEndsAReadWaitingForBytes) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(1000);
  BYTE buffer[100];
  HRESULT hr = S_OK;
  std::thread reader([&] { hr = Reader()->SyncRead(3000, 100, buffer); });
  EXPECT_TRUE(UntilWaitingForBytes());
  ASSERT_EQ(S_OK, Reader()->BeginFlush());
  reader.join();
  EXPECT_EQ(VFW_E_WRONG_STATE, hr);
  // No second thread is needed, as the flushing flag is tested before the read would sleep.
  EXPECT_EQ(VFW_E_WRONG_STATE, Reader()->SyncRead(3000, 100, buffer));
  EXPECT_EQ(S_OK, Reader()->SyncRead(0, 100, buffer));  // what exists reads while flushing
  ASSERT_EQ(S_OK, Reader()->EndFlush());
  // Bytes up to 4000 now exist, so the last read returns without waiting.
  source->SetAvailable(4000);
  EXPECT_EQ(S_OK, Reader()->SyncRead(3000, 100, buffer));
}

TEST_F(MediumSourceTest, CancelEndsAReadWaitingForBytesAndEveryReadAfter) {
  Make(10000, CMediumSource::kPageCache);
  source->SetAvailable(1000);
  BYTE buffer[100];
  HRESULT hr = S_OK;
  std::thread reader([&] { hr = Reader()->SyncRead(3000, 100, buffer); });
  EXPECT_TRUE(UntilWaitingForBytes());
  source->Cancel();
  reader.join();
  EXPECT_EQ(E_ABORT, hr);
  // These bytes are available, yet the read fails: Cancel is tested first and, unlike a flush, has
  // no call that undoes it.
  EXPECT_EQ(E_ABORT, Reader()->SyncRead(0, 100, buffer));
}

TEST(MediumSourceSteadyTest, CancelEndsAReadSpendingItsCost) {
  // A request of an hour on the steady clock: only Cancel ends it.
  const CMediumSource::Medium slow = {"slow", 1e6, 3600, 4096};
  CComPtr<CMediumSource> source;
  // With no clock given the source uses the steady one, so the read really sleeps and Cancel has a
  // wait to interrupt.
  source.Attach(CMediumSource::Create(Counting(10000), slow));
  BYTE buffer[100];
  HRESULT hr = S_OK;
  std::thread reader([&] { hr = static_cast<IAsyncReader*>(source.Get())->SyncRead(0, 100, buffer); });
  // The request is counted just before its wait begins, under the same lock, so a count of one
  // means that the reader is spending its cost.
  for (int i = 0; i < 5000 && source->GetMediumCounts().requests == 0; ++i)
    std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(1, source->GetMediumCounts().requests);
  source->Cancel();
  reader.join();
  EXPECT_EQ(E_ABORT, hr);
}

}  // namespace

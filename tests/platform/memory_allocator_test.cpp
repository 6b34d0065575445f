// The memory allocator: properties, commit state, buffers, sample return and
// lifetime, and GetBuffer blocking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "platform/linux/memory_allocator.h"
#include "platform/platform.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/references.h"

namespace {

using namespace std::chrono_literals;
const auto kBound = 10s;  // how long a thread may take before the test gives up

// Each test starts with a fresh allocator as m_pAlloc and ends with the native counters checked
// for zero. A sample or reference a test forgets therefore fails in TearDown even when the test's
// own checks passed.
class Allocator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMemAllocator, reinterpret_cast<void**>(&m_pAlloc)),
              S_OK);
  }
  // A test that has given up the allocator itself sets m_pAlloc to null, which skips the release
  // here. Samples must be back before this point, because a sample that is out holds a reference
  // on its allocator and the count would not drop to 0.
  void TearDown() override {
    if (m_pAlloc) {
      m_pAlloc->Decommit();
      EXPECT_EQ(DropReference(m_pAlloc), 0u);
    }
    EXPECT_EQ(NativeAllocatorLiveCount(), 0);
    EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
    EXPECT_EQ(NativeAllocatorBufferBytes(), 0);
  }
  // The arguments follow the field order of ALLOCATOR_PROPERTIES. The alignment defaults to 1
  // because 0 is refused as a bad alignment, and the granted values are dropped, so a test that
  // needs them calls SetProperties itself.
  HRESULT Set(LONG cBuffers, LONG cbBuffer, LONG cbAlign = 1, LONG cbPrefix = 0) {
    ALLOCATOR_PROPERTIES req = {cBuffers, cbBuffer, cbAlign, cbPrefix}, act = {};
    return m_pAlloc->SetProperties(&req, &act);
  }
  // Returns void because the ASSERT macros need that. A failing one leaves this helper but not the
  // test that called it.
  void SetAndCommit(LONG cBuffers, LONG cbBuffer) {
    ASSERT_EQ(Set(cBuffers, cbBuffer), S_OK);
    ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  }
  // With the default flag an exhausted allocator answers VFW_E_TIMEOUT at once instead of blocking
  // the test's thread. Passing 0 asks for the waiting form.
  HRESULT Get(IMediaSample** pp, DWORD dwFlags = AM_GBF_NOWAIT) {
    return m_pAlloc->GetBuffer(pp, nullptr, nullptr, dwFlags);
  }
  IMemAllocator* m_pAlloc = nullptr;
};

TEST_F(Allocator, SetPropertiesGrantsExactlyWhatIsAsked) {
  // The last row shows that a count and a size of zero are accepted here; it is Commit that
  // refuses them.
  const ALLOCATOR_PROPERTIES cases[] = {
      {1, 1, 1, 0}, {10, 8000, 1, 0}, {3, 100, 16, 8}, {2, 17, 4096, 3}, {0, 0, 1, 0}};
  for (const auto& c : cases) {
    // The -1 values match no row, so a call that returns S_OK without filling act is caught.
    ALLOCATOR_PROPERTIES req = c, act = {-1, -1, -1, -1}, got = {};
    ASSERT_EQ(m_pAlloc->SetProperties(&req, &act), S_OK);
    EXPECT_EQ(0, std::memcmp(&act, &c, sizeof c)) << c.cBuffers << "x" << c.cbBuffer;
    ASSERT_EQ(m_pAlloc->GetProperties(&got), S_OK);
    EXPECT_EQ(0, std::memcmp(&got, &c, sizeof c)) << c.cBuffers << "x" << c.cbBuffer;
  }
}

TEST_F(Allocator, SetPropertiesRefusesBadRequestsAndKeepsThePrevious) {
  // The valid setting that every refused request below must leave in place; the end of the test
  // reads it back.
  ASSERT_EQ(Set(2, 64), S_OK);
  // Each row spoils one field of the valid request. The alignments 0, 3, 6 and -4 are not positive
  // powers of two; 6 shows that being even is not enough.
  const struct {
    ALLOCATOR_PROPERTIES req;
    HRESULT hr;
  } cases[] = {
      {{2, 64, 0, 0}, VFW_E_BADALIGN},  {{2, 64, 3, 0}, VFW_E_BADALIGN},
      {{2, 64, 6, 0}, VFW_E_BADALIGN},  {{2, 64, -4, 0}, VFW_E_BADALIGN},
      {{-1, 64, 1, 0}, E_INVALIDARG},   {{2, -1, 1, 0}, E_INVALIDARG},
      {{2, 64, 1, -1}, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    ALLOCATOR_PROPERTIES req = c.req, act = {};
    EXPECT_EQ(m_pAlloc->SetProperties(&req, &act), c.hr) << c.req.cbAlign;
  }
  // This request is valid and differs from 2 x 64, so if the call with a null result pointer
  // applied it anyway, the final check would read 1 and 1.
  ALLOCATOR_PROPERTIES req = {1, 1, 1, 0}, got = {};
  EXPECT_EQ(m_pAlloc->SetProperties(nullptr, &req), E_POINTER);
  EXPECT_EQ(m_pAlloc->SetProperties(&req, nullptr), E_POINTER);
  EXPECT_EQ(m_pAlloc->GetProperties(nullptr), E_POINTER);
  ASSERT_EQ(m_pAlloc->GetProperties(&got), S_OK);
  EXPECT_EQ(got.cBuffers, 2);
  EXPECT_EQ(got.cbBuffer, 64);
}

TEST_F(Allocator, PropertiesAreFixedWhileCommittedOrWhileSamplesAreOut) {
  SetAndCommit(2, 64);
  EXPECT_EQ(Set(4, 64), VFW_E_ALREADY_COMMITTED);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  // Decommit succeeds with a sample out, but the properties stay locked: the reason changes from
  // being committed to having buffers outstanding, until the sample is dropped.
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  EXPECT_EQ(Set(4, 64), VFW_E_BUFFERS_OUTSTANDING);
  DropReference(pSample);
  EXPECT_EQ(Set(4, 64), S_OK);
}

TEST_F(Allocator, CommitNeedsASizeAndGetBufferNeedsACommit) {
  IMediaSample* pSample = reinterpret_cast<IMediaSample*>(&pSample);  // junk to be cleared
  EXPECT_EQ(m_pAlloc->Commit(), VFW_E_SIZENOTSET);
  EXPECT_EQ(Get(&pSample), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(pSample, nullptr);
  // A zero count and a zero size are tried in turn, since either one alone must make Commit fail.
  ASSERT_EQ(Set(0, 64), S_OK);
  EXPECT_EQ(m_pAlloc->Commit(), VFW_E_SIZENOTSET);
  ASSERT_EQ(Set(1, 0), S_OK);
  EXPECT_EQ(m_pAlloc->Commit(), VFW_E_SIZENOTSET);
  // The refused commits left the allocator uncommitted, otherwise SetProperties would answer
  // VFW_E_ALREADY_COMMITTED here.
  SetAndCommit(1, 64);
  EXPECT_EQ(m_pAlloc->Commit(), S_OK);  // twice is harmless
  EXPECT_EQ(Get(nullptr), E_POINTER);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  EXPECT_EQ(m_pAlloc->Decommit(), S_OK);
  EXPECT_EQ(Get(&pSample, 0), VFW_E_NOT_COMMITTED);  // does not wait either
}

TEST_F(Allocator, BuffersHaveTheirSizeAlignmentAndPrefixAndDoNotOverlap) {
  const ALLOCATOR_PROPERTIES cases[] = {{3, 100, 1, 0}, {4, 17, 16, 8}, {2, 1, 4096, 5},
                                        {10, 8000, 1, 0}};
  for (const auto& c : cases) {
    ALLOCATOR_PROPERTIES req = c, act = {};
    ASSERT_EQ(m_pAlloc->SetProperties(&req, &act), S_OK);
    ASSERT_EQ(m_pAlloc->Commit(), S_OK);
    // Holds all samples of a round at once, so that each Get has to hand out a different buffer.
    std::vector<CComPtr<IMediaSample>> samples;
    std::vector<BYTE*> starts;
    for (LONG i = 0; i < c.cBuffers; ++i) {
      IMediaSample* p = nullptr;
      ASSERT_EQ(Get(&p), S_OK);
      samples.emplace_back();
      // Attach takes over the reference that GetBuffer gave without adding another, so clearing
      // the vector really returns the samples.
      samples.back().Attach(p);
      BYTE* pb = nullptr;
      ASSERT_EQ(p->GetPointer(&pb), S_OK);
      EXPECT_EQ(p->GetSize(), c.cbBuffer);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % uintptr_t(c.cbAlign), 0u);
      // Prefix and buffer are filled with the buffer's index. For {4, 17, 16, 8} that is 25 bytes,
      // starting 8 before the aligned pointer.
      std::memset(pb - c.cbPrefix, int(i), size_t(c.cbPrefix + c.cbBuffer));  // ASan checks the bounds
      starts.push_back(pb);
    }
    // Runs after every buffer has been filled, so a neighbour's prefix or tail reaching into this
    // one would have replaced its first or last byte.
    for (LONG i = 0; i < c.cBuffers; ++i) {
      EXPECT_EQ(starts[i][0], BYTE(i)) << "a later buffer overwrote buffer " << i;
      EXPECT_EQ(starts[i][c.cbBuffer - 1], BYTE(i)) << "a later buffer overwrote buffer " << i;
    }
    IMediaSample* pMore = nullptr;
    EXPECT_EQ(Get(&pMore), VFW_E_TIMEOUT);
    EXPECT_EQ(pMore, nullptr);
    // The samples must go back before the next round, or its SetProperties would fail with
    // VFW_E_BUFFERS_OUTSTANDING.
    samples.clear();
    ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  }
}

TEST_F(Allocator, SampleReturnsWhenItsLastReferenceGoes) {
  SetAndCommit(1, 64);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 1);
  EXPECT_EQ(AddReference(pSample), 2u);
  EXPECT_EQ(DropReference(pSample), 1u);
  IMediaSample* pOther = nullptr;
  // Dropping one of two references must not free the sample, so the single buffer is still taken.
  EXPECT_EQ(Get(&pOther), VFW_E_TIMEOUT);
  EXPECT_EQ(DropReference(pSample), 0u);
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
  ASSERT_EQ(Get(&pOther), S_OK);
  EXPECT_EQ(pOther, pSample);  // the one buffer again
  DropReference(pOther);
}

TEST_F(Allocator, ASampleOutKeepsItsAllocatorAndMemoryAlive) {
  SetAndCommit(2, 64);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  EXPECT_EQ(DropReference(m_pAlloc), 1u);  // the sample's reference is left
  // The test's reference is gone, so TearDown must not touch the allocator again.
  m_pAlloc = nullptr;
  EXPECT_EQ(NativeAllocatorLiveCount(), 1);
  BYTE* pb = nullptr;
  ASSERT_EQ(pSample->GetPointer(&pb), S_OK);
  std::memset(pb, 0xAB, 64);  // still ours: ASan would flag freed memory
  // Returning the last sample also drops the last reference on the allocator, which takes the live
  // count from 1 to 0.
  EXPECT_EQ(DropReference(pSample), 0u);
  EXPECT_EQ(NativeAllocatorLiveCount(), 0);
}

TEST_F(Allocator, MemoryIsHeldFromCommitUntilDecommittedAndAllSamplesAreBack) {
  ASSERT_EQ(Set(2, 1000), S_OK);
  EXPECT_EQ(NativeAllocatorBufferBytes(), 0);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  // Two buffers of 1000 bytes need at least 2000. The check is a lower bound so that room for
  // padding does not break it.
  EXPECT_GE(NativeAllocatorBufferBytes(), 2000);
  IMediaSample *pA = nullptr, *pB = nullptr;
  ASSERT_EQ(Get(&pA), S_OK);
  ASSERT_EQ(Get(&pB), S_OK);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  DropReference(pA);
  // One of two samples is back, yet the full amount is still held: the memory goes as a whole with
  // the last sample.
  EXPECT_GE(NativeAllocatorBufferBytes(), 2000) << "freed under a sample still out";
  DropReference(pB);
  EXPECT_EQ(NativeAllocatorBufferBytes(), 0);
  // No new SetProperties is needed, as the properties outlive Decommit.
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  EXPECT_GE(NativeAllocatorBufferBytes(), 2000);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  EXPECT_EQ(NativeAllocatorBufferBytes(), 0);
}

TEST_F(Allocator, CommitAfterDecommitWithSamplesOutUsesTheSameBuffers) {
  SetAndCommit(2, 64);
  IMediaSample *pA = nullptr, *pB = nullptr, *pC = nullptr;
  ASSERT_EQ(Get(&pA), S_OK);
  ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
  ASSERT_EQ(m_pAlloc->Commit(), S_OK);
  // Of the two buffers pA still holds one, so this takes the other and the next request must find
  // none.
  ASSERT_EQ(Get(&pB), S_OK);
  EXPECT_NE(pA, pB);
  EXPECT_EQ(Get(&pC), VFW_E_TIMEOUT) << "a new set of buffers was made beside the old";
  DropReference(pA);
  DropReference(pB);
}

TEST_F(Allocator, ReleaseBufferRefusesSamplesThatAreNotDueBack) {
  SetAndCommit(1, 64);
  IMemAllocator* pOtherAlloc = nullptr;
  ASSERT_EQ(NativeCreateMemoryAllocator(nullptr, IID_IMemAllocator,
                                        reinterpret_cast<void**>(&pOtherAlloc)),
            S_OK);
  CComPtr<IMemAllocator> other;
  // Releases the second allocator when the test body ends, before TearDown expects no live
  // allocators.
  other.Attach(pOtherAlloc);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  EXPECT_EQ(m_pAlloc->ReleaseBuffer(nullptr), E_POINTER);
  EXPECT_EQ(m_pAlloc->ReleaseBuffer(pSample), E_INVALIDARG);  // still held
  // Refused because the sample belongs to the other allocator.
  EXPECT_EQ(pOtherAlloc->ReleaseBuffer(pSample), E_INVALIDARG);
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 1);
  DropReference(pSample);
}

TEST_F(Allocator, AnswersOnlyItsInterfaces) {
  const struct {
    const GUID* piid;
    HRESULT hr;
  } cases[] = {{&IID_IUnknown, S_OK}, {&IID_IMemAllocator, S_OK}, {&IID_IMediaSample, E_NOINTERFACE}};
  for (const auto& c : cases) {
    // Starts as a non-null pointer, so the refused interface shows whether QueryInterface clears
    // it.
    void* pv = &pv;
    EXPECT_EQ(m_pAlloc->QueryInterface(*c.piid, &pv), c.hr);
    if (SUCCEEDED(c.hr))
      DropReference(static_cast<IUnknown*>(pv));
    else
      EXPECT_EQ(pv, nullptr);
  }
}

// GetBuffer on a thread of its own, waited for with a bound.
class BlockingGet {
 public:
  // The thread starts in the constructor's body, when all members exist. The promise is set after
  // the result and sample are stored, so both may be read once Finished has returned true.
  explicit BlockingGet(IMemAllocator* pAlloc) : m_pAlloc(pAlloc) {
    m_thread = std::thread([this] {
      m_hr = m_pAlloc->GetBuffer(&m_pSample, nullptr, nullptr, 0);
      m_done.set_value();
    });
  }
  // Also runs when an ASSERT leaves the test early with the thread still blocked; joining it then
  // would hang. It waits up to 10 s, decommits, waits up to 10 s more and then aborts, since a
  // running thread can be neither joined nor destroyed.
  ~BlockingGet() {
    if (!Finished()) {
      m_pAlloc->Decommit();  // the only way out of GetBuffer
      if (!Finished()) {
        std::fprintf(stderr, "GetBuffer did not return after Decommit\n");
        std::abort();
      }
    }
    m_thread.join();
    if (m_pSample) DropReference(m_pSample);
  }
  // True once the thread is waiting inside GetBuffer.
  static bool Blocked() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // The count is not tied to one object, so this suits tests with a single blocked thread.
    while (NativeAllocatorWaitingThreads() < 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Waiting does not consume the future, so the test and the destructor can both ask.
  bool Finished() { return m_future.wait_for(kBound) == std::future_status::ready; }
  HRESULT m_hr = E_UNEXPECTED;
  IMediaSample* m_pSample = nullptr;

 private:
  IMemAllocator* m_pAlloc;
  std::promise<void> m_done;
  // Must stay below m_done, because members are initialised in the order of their declaration.
  std::future<void> m_future = m_done.get_future();
  std::thread m_thread;
};

TEST_F(Allocator, BlockedGetBufferTakesTheSampleThatComesBack) {
  SetAndCommit(1, 64);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  // Destroyed at the end of the test body, which joins the thread and drops its sample before
  // TearDown releases the allocator.
  BlockingGet get(m_pAlloc);
  ASSERT_TRUE(BlockingGet::Blocked());
  DropReference(pSample);
  ASSERT_TRUE(get.Finished());
  EXPECT_EQ(get.m_hr, S_OK);
  EXPECT_EQ(get.m_pSample, pSample);
}

TEST_F(Allocator, DecommitWakesABlockedGetBufferWhichFails) {
  SetAndCommit(1, 64);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(Get(&pSample), S_OK);
  {
    // The inner scope ends the thread while pSample is still out, so the wake-up can come from
    // Decommit and not from a returned sample.
    BlockingGet get(m_pAlloc);
    ASSERT_TRUE(BlockingGet::Blocked());
    ASSERT_EQ(m_pAlloc->Decommit(), S_OK);
    ASSERT_TRUE(get.Finished());
    EXPECT_EQ(get.m_hr, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(get.m_pSample, nullptr);
  }
  DropReference(pSample);
}

// Threads that take and return samples through a few buffers: every sample
// is held by one thread at a time and the counts come out even.
TEST_F(Allocator, ThreadsShareFewBuffers) {
  // Two buffers for four threads make the workers compete and wait for each other.
  SetAndCommit(2, 16);
  const int kThreads = 4, kRounds = 500;
  std::atomic<int> cFailed{0}, cInUse{0}, cTooMany{0};
  std::vector<std::future<void>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::async(std::launch::async, [&, t] {
      for (int i = 0; i < kRounds; ++i) {
        IMediaSample* p = nullptr;
        if (m_pAlloc->GetBuffer(&p, nullptr, nullptr, 0) != S_OK) {
          ++cFailed;
          return;
        }
        // Counted up after a sample is obtained and down before it is dropped, so cInUse cannot
        // exceed the samples really out. A value of 3 means that a buffer was handed out twice.
        if (++cInUse > 2) ++cTooMany;
        BYTE* pb = nullptr;
        p->GetPointer(&pb);
        std::memset(pb, t, 16);
        p->SetActualDataLength(t);
        --cInUse;
        DropReference(p);
      }
    }));
  }
  for (auto& w : workers) {
    if (w.wait_for(kBound) != std::future_status::ready) {
      ADD_FAILURE() << "workers stuck";
      // Makes the waiting GetBuffer calls fail so that the workers end; without it the get loop
      // below could block for good.
      m_pAlloc->Decommit();
    }
  }
  for (auto& w : workers) w.get();
  EXPECT_EQ(cFailed, 0);
  EXPECT_EQ(cTooMany, 0);
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
}

}  // namespace

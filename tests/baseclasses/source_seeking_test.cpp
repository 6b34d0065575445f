// CSourceSeeking as a seeking pin exposes it: the IMediaSeeking answers, the
// SetPositions arithmetic and validation, and the Change... notifications.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

#include "baseclasses/source_seeking.h"
#include "tests/support/recording_unknown.h"
#include "tests/support/references.h"

namespace {

// The ends of the 64-bit range, used below to drive position arithmetic past its limits.
constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
// What a new object reports as duration and stop position before either has been set.
constexpr LONGLONG kUnknownEnd = 0x3FFFFFFFFFFFFFFF;

// Records the notifications in the order they come, answers with chosen
// results, and notes whether the seeking lock was free during each call.
class CTestSeeking : public CSourceSeeking {
 public:
  CTestSeeking(IUnknown* pOwner, CCritSec* pLock)
      : CSourceSeeking(nullptr, pOwner, nullptr, pLock), m_pSeekLock(pLock) {}

  // Under the seeking lock, as the filter's own writers take it.
  void SetState(LONGLONG rtStart, LONGLONG rtStop) {
    // Writes the base class fields directly, so a test can set its starting state without causing
    // a notification.
    CAutoLock lock(m_pLock);
    m_rtStart = rtStart;
    m_rtStop = rtStop;
  }
  void SetDuration(LONGLONG rtDuration) {
    CAutoLock lock(m_pLock);
    m_rtDuration = rtDuration;
  }

  // Notifications are appended one after another, so an order such as "stop;start;" can be
  // compared as a single string.
  std::string calls;
  HRESULT hrStart = S_OK, hrStop = S_OK, hrRate = S_OK;
  // Once a notification finds the lock held this stays false, so one check at the end of a test
  // covers all earlier calls.
  bool bLockFreeInChange = true;

 protected:
  HRESULT ChangeStart() override { return Note("start;", hrStart); }
  HRESULT ChangeStop() override { return Note("stop;", hrStop); }
  HRESULT ChangeRate() override { return Note("rate;", hrRate); }

 private:
  // A streaming thread that needs the lock must be able to get it while a
  // notification runs; the wait is bounded so a held lock fails the test
  // instead of hanging it.
  HRESULT Note(const char* name, HRESULT hr) {
    calls += name;
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    // The attempt needs a second thread: a critical section can be entered again by the thread
    // that owns it, so trying here would succeed even with the lock held.
    std::thread other([&] {
      CAutoLock lock(m_pSeekLock);
      taken.set_value();
    });
    // The future becomes ready as soon as the other thread has the lock. The ten seconds are used
    // up only when the lock is not free.
    const bool bTaken = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    bLockFreeInChange = bLockFreeInChange && bTaken;
    if (bTaken) {
      other.join();
    } else {
      other.detach();  // it finishes once the caller lets the lock go
    }
    return hr;
  }

  CCritSec* m_pSeekLock;
};

class SourceSeekingTest : public ::testing::Test {
 protected:
  // Owner and lock are declared before the seeking object, which is given their addresses. Members
  // are destroyed in reverse order, so both outlive it.
  CRecordingUnknown owner;
  CCritSec lock;
  CTestSeeking seeking{&owner, &lock};
  IMediaSeeking* ms = &seeking;
};

TEST_F(SourceSeekingTest, InitialValues) {
  DWORD caps = 0;
  EXPECT_EQ(S_OK, ms->GetCapabilities(&caps));
  // The mask does not include AM_SEEKING_CanGetCurrentPos, in line with GetCurrentPosition
  // answering E_NOTIMPL.
  EXPECT_EQ(0x37u, caps);
  // Each variable starts at a value other than the expected answer, so a getter that succeeds
  // without writing is noticed.
  LONGLONG duration = 0, stop = 0, start = -1, earliest = -1, latest = 0, preroll = -1;
  EXPECT_EQ(S_OK, ms->GetDuration(&duration));
  EXPECT_EQ(kUnknownEnd, duration);
  EXPECT_EQ(S_OK, ms->GetStopPosition(&stop));
  EXPECT_EQ(kUnknownEnd, stop);
  EXPECT_EQ(S_OK, ms->GetPositions(&start, &stop));
  EXPECT_EQ(0, start);
  EXPECT_EQ(kUnknownEnd, stop);
  EXPECT_EQ(S_OK, ms->GetAvailable(&earliest, &latest));
  EXPECT_EQ(0, earliest);
  EXPECT_EQ(kUnknownEnd, latest);
  double rate = 0;
  EXPECT_EQ(S_OK, ms->GetRate(&rate));
  EXPECT_EQ(1.0, rate);
  EXPECT_EQ(S_OK, ms->GetPreroll(&preroll));
  EXPECT_EQ(0, preroll);
  GUID format = GUID_NULL;
  EXPECT_EQ(S_OK, ms->GetTimeFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  format = GUID_NULL;
  EXPECT_EQ(S_OK, ms->QueryPreferredFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
}

TEST_F(SourceSeekingTest, CurrentPositionIsNotImplementedWhateverThePointer) {
  LONGLONG current = 42;
  EXPECT_EQ(E_NOTIMPL, ms->GetCurrentPosition(&current));
  EXPECT_EQ(42, current);
  // Null gives the same E_NOTIMPL and not E_POINTER: the answer does not depend on the argument,
  // and a valid one keeps its 42.
  EXPECT_EQ(E_NOTIMPL, ms->GetCurrentPosition(nullptr));
}

TEST_F(SourceSeekingTest, NullOutPointers) {
  // Lambdas without captures convert to plain function pointers, which lets methods with different
  // signatures share one table. In the ConvertTimeFormat row only the null target causes the
  // error, since null formats are accepted.
  const struct {
    const char* name;
    HRESULT (*call)(IMediaSeeking*);
  } cases[] = {
      {"GetCapabilities", [](IMediaSeeking* s) { return s->GetCapabilities(nullptr); }},
      {"CheckCapabilities", [](IMediaSeeking* s) { return s->CheckCapabilities(nullptr); }},
      {"IsFormatSupported", [](IMediaSeeking* s) { return s->IsFormatSupported(nullptr); }},
      {"QueryPreferredFormat", [](IMediaSeeking* s) { return s->QueryPreferredFormat(nullptr); }},
      {"GetTimeFormat", [](IMediaSeeking* s) { return s->GetTimeFormat(nullptr); }},
      {"IsUsingTimeFormat", [](IMediaSeeking* s) { return s->IsUsingTimeFormat(nullptr); }},
      {"SetTimeFormat", [](IMediaSeeking* s) { return s->SetTimeFormat(nullptr); }},
      {"GetDuration", [](IMediaSeeking* s) { return s->GetDuration(nullptr); }},
      {"GetStopPosition", [](IMediaSeeking* s) { return s->GetStopPosition(nullptr); }},
      {"ConvertTimeFormat",
       [](IMediaSeeking* s) { return s->ConvertTimeFormat(nullptr, nullptr, 5, nullptr); }},
      {"GetRate", [](IMediaSeeking* s) { return s->GetRate(nullptr); }},
      {"GetPreroll", [](IMediaSeeking* s) { return s->GetPreroll(nullptr); }},
  };
  for (const auto& c : cases) EXPECT_EQ(E_POINTER, c.call(ms)) << c.name;
}

TEST_F(SourceSeekingTest, PositionsAndAvailableSkipNullPointers) {
  // Start, stop and duration get three different values, so returning the wrong one cannot pass
  // unnoticed.
  seeking.SetState(7, 9);
  seeking.SetDuration(11);
  LONGLONG value = -1;
  EXPECT_EQ(S_OK, ms->GetPositions(nullptr, &value));
  EXPECT_EQ(9, value);
  EXPECT_EQ(S_OK, ms->GetPositions(&value, nullptr));
  EXPECT_EQ(7, value);
  EXPECT_EQ(S_OK, ms->GetPositions(nullptr, nullptr));
  EXPECT_EQ(S_OK, ms->GetAvailable(nullptr, &value));
  EXPECT_EQ(11, value);
  // Reset because the earliest available time is 0: the check must see a value that was written,
  // not one left over.
  value = -1;
  EXPECT_EQ(S_OK, ms->GetAvailable(&value, nullptr));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, ms->GetAvailable(nullptr, nullptr));
}

TEST_F(SourceSeekingTest, CheckCapabilitiesLeavesTheValue) {
  // S_OK requires every requested bit to be offered. Asking for nothing therefore succeeds, while
  // 0x37 with one extra bit gives S_FALSE even though most of the request is met.
  const struct {
    DWORD dwAsked;
    HRESULT hr;
  } cases[] = {
      {0, S_OK},
      {0x37, S_OK},
      {AM_SEEKING_CanSeekAbsolute, S_OK},
      {AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration, S_OK},
      {AM_SEEKING_CanGetCurrentPos, S_FALSE},
      {0x37 | AM_SEEKING_CanPlayBackwards, S_FALSE},
      {0xFFFFFFFFu, S_FALSE},
  };
  for (const auto& c : cases) {
    DWORD caps = c.dwAsked;
    EXPECT_EQ(c.hr, ms->CheckCapabilities(&caps)) << std::hex << c.dwAsked;
    // The request comes back as it was sent, not reduced to the bits that are supported.
    EXPECT_EQ(c.dwAsked, caps);
  }
}

TEST_F(SourceSeekingTest, OnlyMediaTimeIsATimeFormat) {
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The two queries answer an unknown format with S_FALSE, which is still a success code, while
  // setting one is an error.
  const struct {
    const GUID* pFormat;
    HRESULT hrQuery;
    HRESULT hrSet;
  } cases[] = {
      {&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK},
      {&TIME_FORMAT_NONE, S_FALSE, E_INVALIDARG},
      {&other, S_FALSE, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.hrQuery, ms->IsFormatSupported(c.pFormat));
    EXPECT_EQ(c.hrQuery, ms->IsUsingTimeFormat(c.pFormat));
    EXPECT_EQ(c.hrSet, ms->SetTimeFormat(c.pFormat));
  }
  // Read after the refused attempts, to show that they did not change the format in use.
  GUID format = GUID_NULL;
  ms->GetTimeFormat(&format);
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
}

TEST_F(SourceSeekingTest, ConvertTimeFormat) {
  const GUID* media = &TIME_FORMAT_MEDIA_TIME;
  const GUID* none = &TIME_FORMAT_NONE;
  // A null format on either side stands for the current one, which is media time. Every accepted
  // pair therefore converts media time to itself.
  const struct {
    const GUID* pTarget;
    const GUID* pSource;
    HRESULT hr;
  } cases[] = {
      {nullptr, nullptr, S_OK}, {media, nullptr, S_OK}, {nullptr, media, S_OK},
      {media, media, S_OK},     {none, nullptr, E_INVALIDARG}, {nullptr, none, E_INVALIDARG},
      {none, media, E_INVALIDARG}, {none, none, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    // The extremes are included because the value must be passed through unchanged, without
    // scaling that could overflow.
    for (LONGLONG source : {LONGLONG(0), kMin, kMax, LONGLONG(-1), LONGLONG(123456789)}) {
      LONGLONG target = 77;
      EXPECT_EQ(c.hr, ms->ConvertTimeFormat(&target, c.pTarget, source, c.pSource));
      // On refusal the target keeps its initial 77.
      EXPECT_EQ(SUCCEEDED(c.hr) ? source : 77, target);
    }
  }
}

TEST_F(SourceSeekingTest, SetRateStoresRatesAboveZeroAndRefusesTheRest) {
  // A notification result other than S_OK shows that SetRate returns what ChangeRate answered.
  seeking.hrRate = S_FALSE;
  struct Case {
    double rate;
    HRESULT hr;
    double kept;  // GetRate afterwards
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The rows run in order on one object, so the kept value carries over: after 2.0 the next four
  // refusals must all leave 2.0. NaN compares false with everything, so the rate has to be tested
  // for being above zero; a test for zero or less would let NaN through. Infinity is above zero
  // and is stored.
  const Case cases[] = {
      {2.0, S_FALSE, 2.0},  {0.0, E_INVALIDARG, 2.0}, {-1.0, E_INVALIDARG, 2.0},
      {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG, 2.0},   {-inf, E_INVALIDARG, 2.0},
      {1e-300, S_FALSE, 1e-300}, {inf, S_FALSE, inf}, {0.5, S_FALSE, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    seeking.calls.clear();
    EXPECT_EQ(c.hr, ms->SetRate(c.rate));
    // A refused rate reaches no notification.
    EXPECT_EQ(SUCCEEDED(c.hr) ? "rate;" : "", seeking.calls);
    // No row uses 1.5, so an unwritten result cannot look correct.
    double got = 1.5;
    EXPECT_EQ(S_OK, ms->GetRate(&got));
    EXPECT_EQ(c.kept, got);
  }
  EXPECT_TRUE(seeking.bLockFreeInChange);
}

// One SetPositions call from a known state.
struct PositionsCase {
  const char* name;
  // The stored start and stop before the call.
  LONGLONG rtStart0, rtStop0;
  LONGLONG llCurrent;
  DWORD dwCurrentFlags;
  // Passes a null pointer for the current position in place of llCurrent; bNullStop does the same
  // for the stop.
  bool bNullCurrent;
  LONGLONG llStop;
  DWORD dwStopFlags;
  bool bNullStop;
  // What the call must return: the result of the last notification that ran, S_OK if none did, or
  // the refusal.
  HRESULT hr;
  // The stored positions expected after the call. In refused rows they equal the starting ones.
  LONGLONG rtStart, rtStop;
  const char* calls;
  // ReturnTime wrote the resulting times back into the caller's values.
  bool bStartBack = false, bStopBack = false;
};

// The three positioning modes share a two-bit field in DirectShow, with values 1, 2 and 3, so kAbs
// | kRel equals kInc. A mode has to be compared as a whole field and not tested bit by bit. The
// constants from kKey on are modifiers that can be combined with a mode.
constexpr DWORD kAbs = AM_SEEKING_AbsolutePositioning;
constexpr DWORD kRel = AM_SEEKING_RelativePositioning;
constexpr DWORD kInc = AM_SEEKING_IncrementalPositioning;
constexpr DWORD kKey = AM_SEEKING_SeekToKeyFrame;
constexpr DWORD kRet = AM_SEEKING_ReturnTime;
constexpr DWORD kSeg = AM_SEEKING_Segment;
constexpr DWORD kNoFlush = AM_SEEKING_NoFlush;
// What the test notifications answer, so the returned result shows which ran
// last.
constexpr HRESULT kStartResult = S_FALSE;
// Like S_FALSE this is a success code, since its top bit is clear, but it differs from both
// S_FALSE and S_OK.
constexpr HRESULT kStopResult = (HRESULT)0x00040270;

// Relative moves add to the side's own stored value: 100 with -30 gives 70. An incremental stop
// counts from the start as it stands after the call: start 5 with 10 gives 15, but a new start of
// 100 in the same call gives 110. Sums wrap around in 64 bits, so kMax plus 1 is kMin and kMax
// plus kMax is -2; plain signed addition would be undefined there. Negative positions, and a start
// beyond the stop, are stored as given.
const PositionsCase kPositionsCases[] = {
    {"nothing", 5, 6, 0, 0, true, 0, 0, true, S_OK, 5, 6, ""},
    {"absolute start", 5, 6, 100, kAbs, false, 0, 0, true, kStartResult, 100, 6, "start;"},
    {"negative start kept", 5, 6, -1, kAbs, false, 0, 0, true, kStartResult, -1, 6, "start;"},
    {"start past stop kept", 5, 6, kMax, kAbs, false, 0, 0, true, kStartResult, kMax, 6, "start;"},
    {"relative start", 100, 6, -30, kRel, false, 0, 0, true, kStartResult, 70, 6, "start;"},
    {"relative start wraps up", kMax, 6, 1, kRel, false, 0, 0, true, kStartResult, kMin, 6,
     "start;"},
    {"relative start wraps down", kMin, 6, -1, kRel, false, 0, 0, true, kStartResult, kMax, 6,
     "start;"},
    {"relative start min plus min", kMin, 6, kMin, kRel, false, 0, 0, true, kStartResult, 0, 6,
     "start;"},
    {"key frame taken", 5, 6, 40, kAbs | kKey, false, 0, 0, true, kStartResult, 40, 6, "start;"},
    {"start returned", 5, 6, 40, kAbs | kKey | kRet, false, 0, 0, true, kStartResult, 40, 6,
     "start;", true},
    {"relative start returned", 100, 6, -30, kRel | kRet, false, 0, 0, true, kStartResult, 70, 6,
     "start;", true},
    {"absolute stop", 5, 6, 0, 0, true, 50, kAbs, false, kStopResult, 5, 50, "stop;"},
    {"relative stop", 5, 60, 0, 0, true, -10, kRel, false, kStopResult, 5, 50, "stop;"},
    {"relative stop wraps", 5, kMax, 0, 0, true, kMax, kRel, false, kStopResult, 5, -2, "stop;"},
    {"incremental stop", 5, 60, 0, 0, true, 10, kInc, false, kStopResult, 5, 15, "stop;"},
    {"incremental stop from new start", 5, 60, 100, kAbs, false, 10, kInc, false, kStartResult,
     100, 110, "stop;start;"},
    {"incremental stop wraps", 1, 60, 0, 0, true, kMax, kInc, false, kStopResult, 1, kMin,
     "stop;"},
    {"incremental stop from min", kMin, 60, 0, 0, true, -1, kInc, false, kStopResult, kMin, kMax,
     "stop;"},
    {"both, stop first", 5, 6, 1, kAbs, false, 2, kAbs, false, kStartResult, 1, 2,
     "stop;start;"},
    {"both returned", 5, 60, 1, kAbs | kRet, false, 10, kInc | kRet, false, kStartResult, 1, 11,
     "stop;start;", true, true},
    // No positioning bits: that side stays, whatever modifiers come with
    // them, and needs no pointer; ReturnTime gives its value where one is.
    {"modifiers alone", 5, 6, 9, kKey | kRet | kSeg | kNoFlush, true, 9, kKey | kSeg, true, S_OK,
     5, 6, ""},
    {"stop alone, start returned", 5, 6, 9, kRet, false, 50, kAbs, false, kStopResult, 5, 50,
     "stop;", true},
    {"stop returned alone", 5, 6, 0, 0, true, 50, kRel | kRet, false, kStopResult, 5, 56, "stop;",
     false, true},
    {"stop with key frame", 5, 6, 0, 0, true, 9, kAbs | kKey, false, kStopResult, 5, 9, "stop;"},
    // A stop alone never flushes: NoFlush holds there.
    {"stop without flush", 5, 6, 0, 0, true, 9, kAbs | kNoFlush, false, kStopResult, 5, 9, "stop;"},
    // Refused: nothing stored, nothing notified.
    {"current without pointer", 5, 6, 0, kAbs, true, 0, 0, true, E_POINTER, 5, 6, ""},
    {"stop without pointer", 5, 6, 0, 0, true, 0, kAbs, true, E_POINTER, 5, 6, ""},
    {"incremental start", 5, 6, 9, kInc, false, 0, 0, true, E_INVALIDARG, 5, 6, ""},
    // Modifiers not carried out are refused rather than ignored.
    {"segment start", 5, 6, 9, kAbs | kSeg, false, 0, 0, true, E_INVALIDARG, 5, 6, ""},
    {"start without flush", 5, 6, 9, kAbs | kNoFlush, false, 0, 0, true, E_INVALIDARG, 5, 6, ""},
    {"segment stop", 5, 6, 0, 0, true, 9, kAbs | kSeg, false, E_INVALIDARG, 5, 6, ""},
    {"unknown bit", 5, 6, 9, kAbs | 0x40, false, 0, 0, true, E_INVALIDARG, 5, 6, ""},
    {"bad stop spoils good start", 5, 6, 1, kAbs, false, 9, kAbs | kSeg, false, E_INVALIDARG, 5, 6,
     ""},
    {"bad start spoils good stop", 5, 6, 1, kInc, false, 9, kAbs, false, E_INVALIDARG, 5, 6, ""},
};

// Failure messages name the case.
void PrintTo(const PositionsCase& c, std::ostream* os) { *os << c.name; }

class SetPositionsTest : public SourceSeekingTest,
                         public ::testing::WithParamInterface<PositionsCase> {};

TEST_P(SetPositionsTest, StoresAndNotifies) {
  const PositionsCase& c = GetParam();
  seeking.SetState(c.rtStart0, c.rtStop0);
  // SetPositions neither changes this duration nor limits positions to it: the row with a start of
  // kMax still has to store kMax.
  seeking.SetDuration(1000);
  seeking.hrStart = kStartResult;
  seeking.hrStop = kStopResult;
  // Local copies, because the call may write through the pointers and the case itself is constant.
  LONGLONG current = c.llCurrent, stop = c.llStop;
  EXPECT_EQ(c.hr, ms->SetPositions(c.bNullCurrent ? nullptr : &current, c.dwCurrentFlags,
                                   c.bNullStop ? nullptr : &stop, c.dwStopFlags));
  // Written back only for ReturnTime, as the values now stand.
  EXPECT_EQ(c.bStartBack ? c.rtStart : c.llCurrent, current);
  EXPECT_EQ(c.bStopBack ? c.rtStop : c.llStop, stop);
  LONGLONG start = 0, end = 0, duration = 0;
  ms->GetPositions(&start, &end);
  EXPECT_EQ(c.rtStart, start);
  EXPECT_EQ(c.rtStop, end);
  // The stop position can be read in two ways, and both have to agree with the stored value.
  ms->GetStopPosition(&end);
  EXPECT_EQ(c.rtStop, end);
  ms->GetDuration(&duration);
  EXPECT_EQ(1000, duration);
  // When both sides change, the stop is notified before the start. A refused row expects an empty
  // string.
  EXPECT_EQ(c.calls, seeking.calls);
  EXPECT_TRUE(seeking.bLockFreeInChange);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetPositionsTest, ::testing::ValuesIn(kPositionsCases),
                         [](const ::testing::TestParamInfo<PositionsCase>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "both,
                           // stop first" becomes "both__stop_first". Names must also be unique, so
                           // two cases may not differ in punctuation alone.
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(SourceSeekingTest, FailingStartIsReturnedAfterStop) {
  // The stop notification succeeds and the start notification, which runs last, decides the
  // result.
  seeking.hrStop = S_OK;
  seeking.hrStart = E_UNEXPECTED;
  LONGLONG current = 10, stop = 20;
  EXPECT_EQ(E_UNEXPECTED, ms->SetPositions(&current, kAbs, &stop, kAbs));
  EXPECT_EQ("stop;start;", seeking.calls);
  // The positions were stored before the notification failed.
  LONGLONG start = 0, end = 0;
  ms->GetPositions(&start, &end);
  // A failing notification does not roll the positions back: both new values stay readable.
  EXPECT_EQ(10, start);
  EXPECT_EQ(20, end);
}

TEST_F(SourceSeekingTest, IUnknownGoesToTheOwner) {
  void* pv = nullptr;
  EXPECT_EQ(S_OK, ms->QueryInterface(IID_IUnknown, &pv));
  // The interface belongs to an aggregated object, so asking it for IUnknown must return the
  // owner's identity and not its own.
  EXPECT_EQ(static_cast<IUnknown*>(&owner), pv);
  EXPECT_EQ(1, owner.QueryInterfaceCalls());
  // The query above took one reference and this adds a second. The two drops return both, so the
  // owner counts two of each.
  AddReference(ms);
  DropReference(ms);
  DropReference(ms);
  EXPECT_EQ(2, owner.AddRefCalls());
  EXPECT_EQ(2, owner.ReleaseCalls());
}

TEST_F(SourceSeekingTest, NonDelegatingQueryInterface) {
  void* pv = nullptr;
  // The owner calls this version to reach the inner object's interfaces. It must not go back
  // through the owner's QueryInterface, which the zero count at the end confirms.
  EXPECT_EQ(S_OK, seeking.NonDelegatingQueryInterface(IID_IMediaSeeking, &pv));
  EXPECT_EQ(static_cast<IMediaSeeking*>(&seeking), pv);
  // The reference taken lands on the owner.
  EXPECT_EQ(1, owner.AddRefCalls());
  DropReference(ms);

  // Any non-null value would do here: it makes the null check after the failed query meaningful.
  pv = &pv;
  EXPECT_EQ(E_NOINTERFACE, seeking.NonDelegatingQueryInterface(IID_IPin, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, seeking.NonDelegatingQueryInterface(IID_IMediaSeeking, nullptr));
  EXPECT_EQ(0, owner.QueryInterfaceCalls());
}

TEST(SourceSeekingObjects, CountsAsAModuleObject) {
  CRecordingUnknown owner;
  CCritSec lock;
  // The count covers the whole process, so the test compares with a baseline instead of expecting
  // a fixed number.
  const LONG before = CBaseObject::ObjectsActive();
  {
    CTestSeeking seeking(&owner, &lock);
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
  }
  // Destroying the seeking object at the end of the inner block must take the count back to the
  // baseline.
  EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

}  // namespace

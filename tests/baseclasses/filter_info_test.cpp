// What CBaseFilter and CBasePin report about themselves: identity, graph,
// clock, pin lookup and registration.
#include <atomic>
#include <string>
#include <thread>

#include "platform/linux/filter_mapper.h"
#include "tests/baseclasses/fixture.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

// Counts references; every other method is unused.
class CCountedGraph : public IFilterGraph {
 public:
  // Refusing each interface hands out no reference, so cRef moves through AddRef and Release
  // alone.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++cRef); }
  // Nothing is deleted at zero, because the object lives on the test's stack.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--cRef); }
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFilters(void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
  // Starts at 0 and not at a creator's 1, so the number is exactly the references that others
  // hold.
  LONG cRef = 0;
};

// Counts in the same way as the graph above: from 0, with no deletion, so a test can compare cRef
// directly with the references the filter and the test hold.
class CCountedClock : public IReferenceClock {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++cRef); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--cRef); }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HANDLE, DWORD_PTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HANDLE,
                                           DWORD_PTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
  LONG cRef = 0;
};

using FilterInfoTest = FilterTest;

TEST_F(FilterInfoTest, ClassId) {
  CLSID clsid{};
  EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_TRUE(clsid == CLSID_BaseClassesTestFilter);
  EXPECT_EQ(E_POINTER, filter->GetClassID(nullptr));
}

// If either call needed the lock, it would wait for the holder, which waits for done, which is set
// after the calls return. The bound of 10000 on the calls is shorter than the holder's 20000, so
// such a wait is noticed while the lock is still held.
TEST_F(FilterInfoTest, StateAndInfoAnswerWhileAnotherThreadHoldsTheFilterLock) {
  // As a Stop holds the lock while it waits for a streaming thread that
  // asks for either.
  CCountedGraph graph;
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, L"Parser"));
  ASSERT_EQ(S_OK, filter->Pause());
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  std::thread holder([&] {
    // The lock must be taken on another thread: a critical section lets its owner enter again, so
    // a lock held by the test's own thread would block nothing.
    CAutoLock lock(filter->pStateLock());
    held = true;
    BecomesTrueWithin(20000, [&] { return done.load(); });
  });
  // Without this wait the calls could run before the lock is taken and prove nothing.
  ASSERT_TRUE(BecomesTrueWithin(20000, [&] { return held.load(); }));
  // Differs from the paused state expected below, so an unwritten result is noticed.
  FILTER_STATE state = State_Stopped;
  FILTER_INFO info = {};
  CallBounded("GetState and QueryFilterInfo under a held filter lock", [&] {
    EXPECT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(S_OK, filter->QueryFilterInfo(&info));
  }, 10000);
  // Must come before the join, which would otherwise last until the holder's own wait runs out.
  done = true;
  holder.join();
  EXPECT_EQ(State_Paused, state);
  EXPECT_STREQ(L"Parser", info.achName);
  EXPECT_EQ(&graph, info.pGraph);
  DropReference(info.pGraph);
  // The graph is a local of this test and the filter holds it uncounted, so the filter has to
  // forget it before the function returns.
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterInfoTest, GraphIsKeptUncountedAndHandedOutCounted) {
  CCountedGraph graph;
  FILTER_INFO info;
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"", info.achName);
  EXPECT_EQ(nullptr, info.pGraph);

  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, L"Parser"));
  // A graph holds references to its filters, so a counted pointer back would form a cycle that
  // keeps both alive.
  EXPECT_EQ(0, graph.cRef);
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"Parser", info.achName);
  EXPECT_EQ(&graph, info.pGraph);
  // This one belongs to the caller of QueryFilterInfo, who has to release it.
  EXPECT_EQ(1, graph.cRef);
  DropReference(info.pGraph);

  // Longer than the name buffer: the filter keeps the first MAX_FILTER_NAME - 1 characters and
  // leaves the last place for the terminator.
  const std::wstring longName(300, L'x');
  // Joining again without leaving first replaces the name.
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, longName.c_str()));
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_EQ(longName.substr(0, MAX_FILTER_NAME - 1), std::wstring(info.achName));
  DropReference(info.pGraph);

  ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_EQ(nullptr, info.pGraph);
  EXPECT_STREQ(L"", info.achName);
  EXPECT_EQ(E_POINTER, filter->QueryFilterInfo(nullptr));
}

TEST_F(FilterInfoTest, ClockReferencesAreCounted) {
  CCountedClock clock;
  ASSERT_EQ(S_OK, filter->SetSyncSource(&clock));
  // Unlike the graph, the clock is counted: one reference for the filter here, then a second for
  // the caller of GetSyncSource.
  EXPECT_EQ(1, clock.cRef);
  IReferenceClock* pGot = nullptr;
  ASSERT_EQ(S_OK, filter->GetSyncSource(&pGot));
  EXPECT_EQ(&clock, pGot);
  EXPECT_EQ(2, clock.cRef);
  DropReference(pGot);
  ASSERT_EQ(S_OK, filter->SetSyncSource(nullptr));
  EXPECT_EQ(0, clock.cRef);
  // pGot still holds the old clock address, so the null below shows it was overwritten. Having no
  // clock is S_OK with a null pointer, not an error.
  ASSERT_EQ(S_OK, filter->GetSyncSource(&pGot));
  EXPECT_EQ(nullptr, pGot);
  EXPECT_EQ(E_POINTER, filter->GetSyncSource(nullptr));

  ASSERT_EQ(S_OK, filter->SetSyncSource(&clock));
  DropReference(filter->Inner());  // a filter going away lets go of its clock
  EXPECT_EQ(0, clock.cRef);
  // TearDown stops, disconnects and releases a filter, so a new one takes the place of the one
  // just destroyed. The downstream journal has to move too, as it pointed into the old filter's
  // call list.
  filter = CTestFilter::Create(nullptr, &destroyed);
  downstream.SetJournal(&filter->calls);
}

TEST_F(FilterInfoTest, FindPinComparesIdentifiersExactly) {
  // A difference in case, an empty string or a trailing space is enough to miss.
  struct Case {
    const WCHAR* id;
    IPin* expected;
  } cases[] = {{L"In", filter->In()}, {L"Out", filter->Out()}, {L"in", nullptr},
               {L"", nullptr}, {L"Out ", nullptr}};
  for (const Case& c : cases) {
    // Starts as a value that is not null, so a failed lookup must clear it.
    IPin* pPin = reinterpret_cast<IPin*>(this);
    EXPECT_EQ(c.expected ? S_OK : VFW_E_NOT_FOUND, filter->FindPin(c.id, &pPin));
    EXPECT_EQ(c.expected, pPin);
    // A pin that is found comes with a reference for the caller.
    if (pPin) DropReference(pPin);
  }
  EXPECT_EQ(E_POINTER, filter->FindPin(L"In", nullptr));
}

TEST_F(FilterInfoTest, PinDescribesItself) {
  LPWSTR pId = nullptr;
  ASSERT_EQ(S_OK, filter->Out()->QueryId(&pId));
  EXPECT_STREQ(L"Out", pId);
  // The caller owns the string from QueryId and frees it with the COM task allocator.
  CoTaskMemFree(pId);
  EXPECT_EQ(E_POINTER, filter->Out()->QueryId(nullptr));

  // Starts as the opposite direction, so the answer must really be written.
  PIN_DIRECTION dir = PINDIR_INPUT;
  EXPECT_EQ(S_OK, filter->Out()->QueryDirection(&dir));
  EXPECT_EQ(PINDIR_OUTPUT, dir);
  EXPECT_EQ(E_POINTER, filter->Out()->QueryDirection(nullptr));
  EXPECT_EQ(E_POINTER, filter->Out()->QueryPinInfo(nullptr));

  EXPECT_EQ(E_NOTIMPL, filter->In()->QueryInternalConnections(nullptr, nullptr));
  EXPECT_EQ(E_NOTIMPL, filter->In()->Notify(filter, Quality{}));
  EXPECT_EQ(S_OK, filter->In()->SetSink(nullptr));
  EXPECT_EQ(S_OK, filter->In()->EndOfStream());
  // The pin stores the segment's start, stop and rate, and the three getters below read them back.
  EXPECT_EQ(S_OK, filter->In()->NewSegment(10, 20, 2.0));
  EXPECT_EQ(10, filter->In()->CurrentStartTime());
  EXPECT_EQ(20, filter->In()->CurrentStopTime());
  EXPECT_EQ(2.0, filter->In()->CurrentRate());

  // Even a method that is not implemented has to clear its output.
  LPWSTR pVendor = reinterpret_cast<LPWSTR>(this);
  EXPECT_EQ(E_NOTIMPL, filter->QueryVendorInfo(&pVendor));
  EXPECT_EQ(nullptr, pVendor);
}

// The mapper's entries and scripted failures are not part of the filter and would outlast a test,
// so they are cleared on both sides of each one.
class RegistrationTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    NativeMapperClear();
  }
  void TearDown() override {
    NativeMapperClear();
    FilterTest::TearDown();
  }
};

TEST_F(RegistrationTest, NothingToRegisterWithoutSetupData) {
  // With no setup data this is S_FALSE, which still counts as success, and the call counts show
  // that the mapper was not asked.
  EXPECT_EQ(S_FALSE, filter->Register());
  EXPECT_EQ(S_FALSE, filter->Unregister());
  EXPECT_EQ(0, NativeMapperCallCounts().cRegisterFilter);
  EXPECT_EQ(0, NativeMapperCallCounts().cUnregisterFilter);
}

TEST_F(RegistrationTest, SetupDataGoesToTheFilterMapper) {
  // The three tables point to one another and the filter keeps a pointer to the last, so they are
  // static and outlive the test body.
  static const REGPINTYPES kTypes[] = {{&MEDIATYPE_Audio, &SUBTYPE_A}};
  static const REGFILTERPINS kPins[] = {
      {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kTypes}};
  static const AMOVIESETUP_FILTER kSetup = {&CLSID_BaseClassesTestFilter, L"Test filter",
                                            0x00600001, 1, kPins};
  filter->pSetup = &kSetup;

  ASSERT_EQ(S_OK, filter->Register());
  NativeRegisteredFilter registered;
  ASSERT_TRUE(NativeMapperFindFilter(CLSID_BaseClassesTestFilter, &registered));
  EXPECT_EQ(L"Test filter", registered.strName);
  EXPECT_EQ(0x00600001u, registered.dwMerit);
  ASSERT_EQ(1u, registered.vPins.size());
  EXPECT_EQ(L"Output", registered.vPins[0].strName);
  EXPECT_EQ(TRUE, registered.vPins[0].bOutput);
  ASSERT_EQ(1u, registered.vPins[0].vMediaTypes.size());
  EXPECT_TRUE(registered.vPins[0].vMediaTypes[0].clsMinorType == SUBTYPE_A);
  // Register has let go of the mapper object it used, while the registration itself stays.
  EXPECT_EQ(0, NativeMapperLiveCount());

  ASSERT_EQ(S_OK, filter->Unregister());
  EXPECT_FALSE(NativeMapperFindFilter(CLSID_BaseClassesTestFilter, &registered));
}

TEST_F(RegistrationTest, MapperFailuresAreReturned) {
  static const AMOVIESETUP_FILTER kSetup = {&CLSID_BaseClassesTestFilter, L"Test filter",
                                            0x00600001, 0, nullptr};
  filter->pSetup = &kSetup;
  // Creating the mapper comes before registering, so this failure is tried first and then lifted
  // to let the next Register get as far as the mapper's own refusal.
  NativeMapperFailCreate(REGDB_E_CLASSNOTREG);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, filter->Register());
  NativeMapperFailCreate(S_OK);
  NativeMapperFailRegister(E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, filter->Register());
  NativeMapperFailUnregister(E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, filter->Unregister());
  // The failing paths release the mapper as well.
  EXPECT_EQ(0, NativeMapperLiveCount());
}

}  // namespace

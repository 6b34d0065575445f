// Reference counts across the filter, its pins and its enumerators, and
// aggregation through a controlling IUnknown.
#include <gtest/gtest.h>

#include "tests/baseclasses/fixture.h"
#include "tests/support/recording_unknown.h"
#include "tests/support/references.h"

namespace {

// Checks which references keep the filter alive and who counts them. A typical test takes a pin,
// an enumerator or a filter pointer, drops the creation reference, sees the filter live on, and
// then drops what it still holds. TearDown expects the filter to be destroyed and the number of
// live base objects to be back where it began, so each test has to release everything itself. The
// last test repeats the counting with an outer object in control.
class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cObjects = CBaseObject::ObjectsActive();
    filter = CTestFilter::Create(nullptr, &destroyed);
  }
  void TearDown() override {
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
  }
  // Drops the creation reference; the filter must live on.
  void DropFilter() {
    // Inner() is the filter's non-delegating IUnknown, so this release reaches the filter's own
    // count even when it is aggregated.
    DropReference(filter->Inner());
    EXPECT_FALSE(destroyed);
  }

  CTestFilter* filter = nullptr;
  bool destroyed = false;

 private:
  LONG m_cObjects = 0;
};

TEST_F(LifetimeTest, PinReferenceKeepsTheFilter) {
  IPin* pPin = nullptr;
  ASSERT_EQ(S_OK, filter->FindPin(L"Out", &pPin));
  EXPECT_EQ(static_cast<IPin*>(filter->Out()), pPin);
  DropFilter();
  // The last reference: the filter goes with it, which TearDown confirms.
  DropReference(pPin);
}

TEST_F(LifetimeTest, QueryPinInfoAddRefsTheFilter) {
  PIN_INFO info{};
  ASSERT_EQ(S_OK, filter->In()->QueryPinInfo(&info));
  EXPECT_EQ(static_cast<IBaseFilter*>(filter), info.pFilter);
  EXPECT_EQ(PINDIR_INPUT, info.dir);
  EXPECT_STREQ(L"In", info.achName);
  DropFilter();
  DropReference(info.pFilter);
}

TEST_F(LifetimeTest, PinEnumeratorKeepsTheFilter) {
  IEnumPins* pEnum = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&pEnum));
  DropFilter();
  DropReference(pEnum);
}

TEST_F(LifetimeTest, TypeEnumeratorKeepsThePinsFilter) {
  IEnumMediaTypes* pEnum = nullptr;
  ASSERT_EQ(S_OK, filter->Out()->EnumMediaTypes(&pEnum));
  DropFilter();
  // Cloned after the creation reference is gone, so the clone needs a hold of its own to keep the
  // filter once the original enumerator is released.
  IEnumMediaTypes* pClone = nullptr;
  ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
  DropReference(pEnum);
  EXPECT_FALSE(destroyed);
  DropReference(pClone);
}

TEST_F(LifetimeTest, ConnectionHoldsThePeerUntilDisconnected) {
  CPeerPin upstream(PINDIR_OUTPUT);
  const CMediaType mt = MakeType(MEDIATYPE_Stream, SUBTYPE_A);
  ASSERT_EQ(S_OK, filter->In()->ReceiveConnection(&upstream, &mt));
  // The peer's count starts at 0, so this one is the connection's.
  EXPECT_EQ(1, upstream.RefCount());
  ASSERT_EQ(S_OK, filter->In()->Disconnect());
  EXPECT_EQ(0, upstream.RefCount());
  DropReference(filter->Inner());
}

TEST_F(LifetimeTest, InterfacesOfTheFilter) {
  // The casts matter: with several base interfaces the same object has different addresses, and
  // the comparison is on the exact pointer returned.
  struct Case {
    const IID* iid;
    void* expected;  // NULL: not offered
  } cases[] = {
      {&IID_IBaseFilter, static_cast<IBaseFilter*>(filter)},
      {&IID_IMediaFilter, static_cast<IMediaFilter*>(filter)},
      {&IID_IPersist, static_cast<IPersist*>(filter)},
      {&IID_IAMovieSetup, static_cast<IAMovieSetup*>(filter)},
      {&IID_IUnknown, filter->Inner()},
      {&IID_IPin, nullptr},
      {&IID_IMediaSeeking, nullptr},
  };
  for (const Case& c : cases) {
    void* pv = filter;  // must be overwritten
    const HRESULT hr = filter->NonDelegatingQueryInterface(*c.iid, &pv);
    EXPECT_EQ(c.expected ? S_OK : E_NOINTERFACE, hr);
    EXPECT_EQ(c.expected, pv);
    // COM interfaces begin with the methods of IUnknown, so the pointer can be released through it
    // whichever interface was asked for.
    if (pv) DropReference(static_cast<IUnknown*>(pv));
  }
  EXPECT_EQ(E_POINTER, filter->NonDelegatingQueryInterface(IID_IBaseFilter, nullptr));
  DropReference(filter->Inner());
}

TEST_F(LifetimeTest, InterfacesOfAPin) {
  CTestOutputPin* pPin = filter->Out();
  struct Case {
    const IID* iid;
    void* expected;
  } cases[] = {
      {&IID_IPin, static_cast<IPin*>(pPin)},
      {&IID_IQualityControl, static_cast<IQualityControl*>(pPin)},
      {&IID_IMemInputPin, nullptr},
      {&IID_IBaseFilter, nullptr},
  };
  for (const Case& c : cases) {
    // Starts as a valid address, so a refused interface must clear it.
    void* pv = pPin;
    EXPECT_EQ(c.expected ? S_OK : E_NOINTERFACE, static_cast<IPin*>(pPin)->QueryInterface(*c.iid, &pv));
    EXPECT_EQ(c.expected, pv);
    if (pv) DropReference(static_cast<IUnknown*>(pv));
  }
  // The pin's IUnknown is its own, and counts on the filter.
  IUnknown* pUnk = nullptr;
  ASSERT_EQ(S_OK, static_cast<IPin*>(pPin)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
  IPin* pAgain = nullptr;
  ASSERT_EQ(S_OK, pUnk->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pAgain)));
  EXPECT_EQ(static_cast<IPin*>(pPin), pAgain);
  // Two references remain, pUnk and pAgain, and either one is enough to hold the filter.
  DropFilter();
  DropReference(pAgain);
  EXPECT_FALSE(destroyed);
  DropReference(pUnk);
}

TEST_F(LifetimeTest, AggregatedFilterDelegatesToTheOuterObject) {
  // The filter from SetUp has no outer object, so it is destroyed first and replaced by one
  // created inside outer.
  DropReference(filter->Inner());
  ASSERT_TRUE(destroyed);
  CRecordingUnknown outer;
  filter = CTestFilter::Create(&outer, &destroyed);
  IBaseFilter* pFilter = filter;

  AddReference(pFilter);
  AddReference(filter->In());  // pins count on the filter, which is the outer object's
  EXPECT_EQ(2, outer.AddRefCalls());
  DropReference(pFilter);
  DropReference(filter->In());
  EXPECT_EQ(2, outer.ReleaseCalls());

  void* pv = nullptr;
  // The filter does offer this interface, so the refusal comes from the outer object and shows
  // that the query was passed on.
  EXPECT_EQ(E_NOINTERFACE, pFilter->QueryInterface(IID_IAMovieSetup, &pv));
  EXPECT_EQ(1, outer.QueryInterfaceCalls());
  EXPECT_TRUE(outer.LastQueriedInterface() == IID_IAMovieSetup);

  // The non-delegating side answers for the inner object itself.
  IUnknown* pInner = filter->Inner();
  ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IAMovieSetup, &pv));
  EXPECT_EQ(static_cast<IAMovieSetup*>(filter), pv);
  // Still 1: the inner query did not go through the outer object.
  EXPECT_EQ(1, outer.QueryInterfaceCalls());
  DropReference(static_cast<IUnknown*>(pv));  // through the outer object
  // The reference from the inner query was counted on the outer object too, so releasing it there
  // leaves the calls balanced.
  EXPECT_EQ(outer.AddRefCalls(), outer.ReleaseCalls());

  DropReference(pInner);  // the creation reference: the outer object's to drop
  EXPECT_TRUE(destroyed);
}

}  // namespace

// The pin and media type enumerators against the COM enumerator contract.
#include "tests/baseclasses/fixture.h"
#include "tests/support/references.h"

namespace {

// Drives the pin and media type enumerators through the test filter and checks fetched counts,
// positions, reference handling and version checks. Both fixtures take an enumerator in SetUp and
// release it in TearDown before the base teardown runs, because an enumerator still held would
// keep the filter alive and fail the check that it was destroyed. The Next helpers fetch, give
// back what they got and leave plain values to compare. Between calls the tests change the
// filter's pins, types or version to see how Next, Skip, Reset and Clone respond.
class PinEnumTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ASSERT_EQ(S_OK, filter->EnumPins(&pEnum));
  }
  void TearDown() override {
    DropReference(pEnum);
    FilterTest::TearDown();
  }
  // Next(c) with a count; the pins fetched are released.
  HRESULT Next(ULONG c, std::vector<IPin*>* pPins, bool bCount = true) {
    // One slot more than asked for keeps data() a real address when c is 0, so a zero count is
    // tried with a valid array.
    std::vector<IPin*> pins(c + 1, nullptr);
    ULONG fetched = 99;
    const HRESULT hr = pEnum->Next(c, pins.data(), bCount ? &fetched : nullptr);
    // Without a count pointer the result code is the sole evidence: S_OK means all c pins arrived,
    // and any other code is taken as none.
    if (!bCount) fetched = hr == S_OK ? c : 0;
    pins.resize(fetched);
    for (IPin* p : pins) DropReference(p);
    if (pPins) *pPins = pins;
    return hr;
  }
  IPin* In() { return filter->In(); }
  IPin* Out() { return filter->Out(); }

  IEnumPins* pEnum = nullptr;
};

TEST_F(PinEnumTest, NextFetchesAndReportsShortCounts) {
  std::vector<IPin*> pins;
  // The filter has two pins, so a request for three gets both and S_FALSE, and the request after
  // it finds the end.
  EXPECT_EQ(S_FALSE, Next(3, &pins));
  EXPECT_EQ((std::vector<IPin*>{In(), Out()}), pins);
  EXPECT_EQ(S_FALSE, Next(1, &pins));
  EXPECT_TRUE(pins.empty());
  ASSERT_EQ(S_OK, pEnum->Reset());
  // S_FALSE means fewer than asked for, not the end of the list: two of two is S_OK although
  // nothing is left.
  EXPECT_EQ(S_OK, Next(2, &pins));
  EXPECT_EQ((std::vector<IPin*>{In(), Out()}), pins);
  ASSERT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, Next(0, &pins));
  EXPECT_TRUE(pins.empty());
}

TEST_F(PinEnumTest, APinThatCannotBeMadeIsOutOfMemoryWithNothingHandedOut) {
  // The first pin can still be had and the second cannot, so Next fails with one pin already in
  // hand. It must release that pin and clear its slot, as a reference left over would keep the
  // filter alive past TearDown.
  filter->nMissingPin = 1;
  IPin* pins[2] = {};
  ULONG fetched = 99;
  EXPECT_EQ(E_OUTOFMEMORY, pEnum->Next(2, pins, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(nullptr, pins[0]);
  // The call moved nothing: with the pin there, the list is whole.
  filter->nMissingPin = -1;
  std::vector<IPin*> got;
  EXPECT_EQ(S_OK, Next(2, &got));
  EXPECT_EQ((std::vector<IPin*>{In(), Out()}), got);
}

TEST_F(PinEnumTest, CountPointerMayBeOmittedOnlyForOne) {
  IPin* pins[2] = {};
  // With no count the caller could not tell how many of the two slots were filled.
  EXPECT_EQ(E_POINTER, pEnum->Next(2, pins, nullptr));
  EXPECT_EQ(E_POINTER, pEnum->Next(1, nullptr, nullptr));
  std::vector<IPin*> got;
  EXPECT_EQ(S_OK, Next(1, &got, false));
  EXPECT_EQ(std::vector<IPin*>{In()}, got);  // the refused calls moved nothing
}

TEST_F(PinEnumTest, SkipResetAndCloneKeepPositions) {
  EXPECT_EQ(S_OK, pEnum->Skip(1));
  IEnumPins* pClone = nullptr;
  ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
  IPin* pPin = nullptr;
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, pClone->Next(1, &pPin, &fetched));
  EXPECT_EQ(Out(), pPin);
  DropReference(pPin);
  DropReference(pClone);

  std::vector<IPin*> pins;
  EXPECT_EQ(S_OK, Next(1, &pins));  // the original did not move with the clone
  EXPECT_EQ(std::vector<IPin*>{Out()}, pins);

  ASSERT_EQ(S_OK, pEnum->Reset());
  // Two pins are left and five are skipped, so the call falls short.
  EXPECT_EQ(S_FALSE, pEnum->Skip(5));
  EXPECT_EQ(S_FALSE, Next(1, &pins));  // skipping past the end lands at the end
  EXPECT_TRUE(pins.empty());
}

TEST_F(PinEnumTest, PinVersionChangeIsOutOfSyncUntilReset) {
  filter->IncrementPinVersion();
  std::vector<IPin*> pins;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, Next(1, &pins));
  EXPECT_TRUE(pins.empty());
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Skip(1));
  // A value that is not null shows that a failing Clone clears the pointer; it is compared but not
  // used.
  IEnumPins* pClone = reinterpret_cast<IEnumPins*>(this);
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Clone(&pClone));
  EXPECT_EQ(nullptr, pClone);
  EXPECT_EQ(S_OK, pEnum->Reset());
  // Both pins arrive, so Reset went back to the start as well as accepting the new version.
  EXPECT_EQ(S_OK, Next(2, &pins));
}

// The pin offers three types with different subtypes, so a position in the list can be read from
// the subtype alone.
class TypeEnumTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    filter->Out()->script.offered = {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {7, 7, 7}),
                                     MakeType(MEDIATYPE_Audio, SUBTYPE_B),
                                     MakeType(MEDIATYPE_Audio, SUBTYPE_C)};
    ASSERT_EQ(S_OK, filter->Out()->EnumMediaTypes(&pEnum));
  }
  void TearDown() override {
    DropReference(pEnum);
    FilterTest::TearDown();
  }
  // Next(c): the subtypes fetched; the types are deleted.
  HRESULT Next(ULONG c, std::vector<GUID>* pSubtypes) {
    std::vector<AM_MEDIA_TYPE*> types(c + 1, nullptr);
    ULONG fetched = 99;
    const HRESULT hr = pEnum->Next(c, types.data(), &fetched);
    pSubtypes->clear();
    for (ULONG i = 0; i < fetched; ++i) {
      // The subtype has to be copied out first, since DeleteMediaType frees the structure.
      pSubtypes->push_back(types[i]->subtype);
      DeleteMediaType(types[i]);
    }
    return hr;
  }

  IEnumMediaTypes* pEnum = nullptr;
};

TEST_F(TypeEnumTest, NextHandsOutCopiesTheCallerDeletes) {
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, pEnum->Next(1, &pmt, nullptr));
  const CMediaType& offered = filter->Out()->script.offered[0];
  EXPECT_TRUE(CMediaType(*pmt) == offered);
  // Equal content at another address proves the format block was copied, so deleting the type
  // leaves the pin's own block intact.
  EXPECT_NE(offered.pbFormat, pmt->pbFormat);
  DeleteMediaType(pmt);

  std::vector<GUID> got;
  // One of the three types is already taken, so five asked for yields the remaining two.
  EXPECT_EQ(S_FALSE, Next(5, &got));
  EXPECT_EQ((std::vector<GUID>{SUBTYPE_B, SUBTYPE_C}), got);
  AM_MEDIA_TYPE* two[2] = {};
  EXPECT_EQ(E_POINTER, pEnum->Next(2, two, nullptr));
}

TEST_F(TypeEnumTest, StopsAtTheFirstAnswerOtherThanOk) {
  for (const HRESULT hr : {S_FALSE, VFW_S_NO_MORE_ITEMS, E_FAIL, E_UNEXPECTED}) {
    // Index 1 answers with hr: a request for three gets SUBTYPE_A from index 0 and ends there,
    // whether hr is a success or a failure code.
    filter->Out()->script.typeAnswers = {{1, hr}};
    ASSERT_EQ(S_OK, pEnum->Reset());
    std::vector<GUID> got;
    EXPECT_EQ(S_FALSE, Next(3, &got)) << hr;
    EXPECT_EQ(std::vector<GUID>{SUBTYPE_A}, got) << hr;
    EXPECT_EQ(S_FALSE, Next(1, &got)) << hr;  // and stays stopped there
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(TypeEnumTest, ATypeThatCannotBeMadeIsOutOfMemoryWithNothingHandedOut) {
  // Unlike the codes above, this one is returned as an error and does not pass for the end of the
  // list.
  filter->Out()->script.typeAnswers = {{1, E_OUTOFMEMORY}};
  AM_MEDIA_TYPE* types[3] = {};
  ULONG fetched = 99;
  EXPECT_EQ(E_OUTOFMEMORY, pEnum->Next(3, types, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(nullptr, types[0]);
  filter->Out()->script.typeAnswers = {};
  std::vector<GUID> got;
  EXPECT_EQ(S_OK, Next(3, &got));
  EXPECT_EQ((std::vector<GUID>{SUBTYPE_A, SUBTYPE_B, SUBTYPE_C}), got);
}

TEST_F(TypeEnumTest, SkipResetClone) {
  EXPECT_EQ(S_OK, pEnum->Skip(2));
  IEnumMediaTypes* pClone = nullptr;
  ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
  std::vector<GUID> got;
  EXPECT_EQ(S_OK, Next(1, &got));
  EXPECT_EQ(std::vector<GUID>{SUBTYPE_C}, got);
  AM_MEDIA_TYPE* pmt = nullptr;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, pClone->Next(1, &pmt, &fetched));
  EXPECT_TRUE(pmt->subtype == SUBTYPE_C);
  DeleteMediaType(pmt);
  DropReference(pClone);

  ASSERT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_FALSE, pEnum->Skip(4));
  EXPECT_EQ(S_FALSE, Next(1, &got));
}

TEST_F(TypeEnumTest, TypeVersionChangeIsOutOfSyncUntilReset) {
  // The version that counts here is the pin's, where the pin enumerator follows the filter's.
  filter->Out()->IncrementTypeVersion();
  std::vector<GUID> got;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, Next(1, &got));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Skip(1));
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, Next(3, &got));
}

TEST_F(TypeEnumTest, PinWithoutTypesYieldsNone) {
  IEnumMediaTypes* pInputTypes = nullptr;
  ASSERT_EQ(S_OK, filter->In()->EnumMediaTypes(&pInputTypes));
  AM_MEDIA_TYPE* pmt = nullptr;
  ULONG fetched = 7;
  EXPECT_EQ(S_FALSE, pInputTypes->Next(1, &pmt, &fetched));
  EXPECT_EQ(0u, fetched);
  DropReference(pInputTypes);
}

}  // namespace

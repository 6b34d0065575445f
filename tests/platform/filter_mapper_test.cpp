// The filter mapper: what a registration records, replacement, removal with
// the not-found answer, refusals, and the faults tests can inject.
#include <gtest/gtest.h>

#include "platform/linux/filter_mapper.h"
#include "platform/platform.h"
#include "baseclasses/com_ptr.h"

namespace {

// Checks the stand-alone store behind IFilterMapper2 through the COM calls that write to it and
// the NativeMapper functions that look inside it. The fixture creates one mapper per test; tests
// register CLSID_Test through it, then read the record, the counts and the answers back. Records,
// call counts and injected faults are shared by the whole process and outlive a mapper object, so
// the fixture clears them before and after each test.
const GUID CLSID_Test = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
// CLSID_Test as text, which is the instance name a registration gets when none is passed. The
// eight Data4 bytes 4,4,5,5,6,6,7,7 split after the second, giving 0404-050506060707.
const WCHAR kTestInstance[] = L"{11111111-2222-3333-0404-050506060707}";
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

class Mapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the mapper is created, so that no leftover record or create fault can reach
    // this test.
    NativeMapperClear();
    ASSERT_EQ(Create(), S_OK);
  }
  void TearDown() override {
    // Released by hand because the member would otherwise live until the fixture is destroyed,
    // after the live count below is read.
    m_mapper.Reset();
    EXPECT_EQ(NativeMapperLiveCount(), 0);
    NativeMapperClear();
  }
  HRESULT Create() {
    IFilterMapper2* p = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&p));
    // Attach takes over the reference the creation returned, without adding one. After a failed
    // creation p is null and the member ends up empty.
    m_mapper.Attach(p);
    return hr;
  }
  // Registers CLSID_Test under the name "Test". A given prf2 is passed as it is and dwMerit is
  // then ignored; without one, a version 1 description with no pins carries dwMerit.
  HRESULT Register(DWORD dwMerit, const REGFILTER2* prf2 = nullptr, const CLSID* pCategory = nullptr,
                   LPCWSTR szInstance = nullptr) {
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = dwMerit;
    return m_mapper->RegisterFilter(CLSID_Test, L"Test", nullptr, pCategory, szInstance,
                                    prf2 ? prf2 : &rf2);
  }
  CComPtr<IFilterMapper2> m_mapper;
};

// Fills both pins with differing values, so that a swapped or dropped field shows, and reads them
// back after the source data has been overwritten.
TEST_F(Mapper, RecordsAVersion1RegistrationDeeply) {
  {
    // Built in a scope and scribbled over after the call: the mapper keeps copies.
    GUID major = MEDIATYPE_Stream, minor = MEDIASUBTYPE_MPEG1Audio, audio = MEDIATYPE_Audio;
    REGPINTYPES inTypes[] = {{&major, &minor}};
    // Each output type leaves out one half: the first has no minor type, the second no major type.
    // A missing GUID must be recorded as GUID_NULL.
    REGPINTYPES outTypes[] = {{&audio, nullptr}, {nullptr, &minor}};
    WCHAR name[] = L"In";
    REGFILTERPINS pins[] = {
        {name, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, inTypes},
        {nullptr, TRUE, TRUE, TRUE, TRUE, &CLSID_Test, L"Out", 2, outTypes},
    };
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = 0x00600001;
    rf2.cPins = 2;
    rf2.rgPins = pins;
    ASSERT_EQ(Register(0, &rf2), S_OK);
    // From here a record that had kept pointers instead of copies would show null GUIDs, the name
    // "Xn" and an input pin turned into an output.
    major = minor = audio = GUID_NULL;
    name[0] = L'X';
    pins[0].bOutput = TRUE;
  }
  NativeRegisteredFilter f;
  ASSERT_TRUE(NativeMapperFindFilter(CLSID_Test, &f));
  EXPECT_EQ(f.clsFilter, CLSID_Test);
  EXPECT_EQ(f.clsCategory, CLSID_LegacyAmFilterCategory);
  EXPECT_EQ(f.strInstance, kTestInstance);
  EXPECT_EQ(f.strName, L"Test");
  EXPECT_EQ(f.dwMerit, 0x00600001u);
  ASSERT_EQ(f.vPins.size(), 2u);
  const NativeRegisteredPin& in = f.vPins[0];
  EXPECT_EQ(in.strName, L"In");
  EXPECT_EQ(in.bOutput, FALSE);
  // FALSE is 0, so the OR is FALSE only if all three flags are.
  EXPECT_EQ(in.bRendered | in.bZero | in.bMany, FALSE);
  EXPECT_EQ(in.clsConnectsToFilter, GUID_NULL);
  ASSERT_EQ(in.vMediaTypes.size(), 1u);
  EXPECT_EQ(in.vMediaTypes[0].clsMajorType, MEDIATYPE_Stream);
  EXPECT_EQ(in.vMediaTypes[0].clsMinorType, MEDIASUBTYPE_MPEG1Audio);
  const NativeRegisteredPin& out = f.vPins[1];
  // The second pin was given a null name, which is recorded as an empty string.
  EXPECT_EQ(out.strName, L"");
  EXPECT_TRUE(out.bOutput && out.bRendered && out.bZero && out.bMany);
  EXPECT_EQ(out.clsConnectsToFilter, CLSID_Test);
  EXPECT_EQ(out.strConnectsToPin, L"Out");
  ASSERT_EQ(out.vMediaTypes.size(), 2u);
  EXPECT_EQ(out.vMediaTypes[0].clsMajorType, MEDIATYPE_Audio);
  EXPECT_EQ(out.vMediaTypes[0].clsMinorType, GUID_NULL);
  EXPECT_EQ(out.vMediaTypes[1].clsMajorType, GUID_NULL);
}

// A registration is identified by class, category and instance name together: the same three
// replace the record, a change in one adds another.
TEST_F(Mapper, RegisteringAgainReplaces) {
  ASSERT_EQ(Register(1), S_OK);
  ASSERT_EQ(Register(2), S_OK);
  EXPECT_EQ(NativeMapperFilterCount(), 1u);
  NativeRegisteredFilter f;
  ASSERT_TRUE(NativeMapperFindFilter(CLSID_Test, &f));
  EXPECT_EQ(f.dwMerit, 2u);
  // Another category or instance name is another registration.
  const GUID CLSID_OtherCategory = {0x99, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(Register(3, nullptr, &CLSID_OtherCategory), S_OK);
  ASSERT_EQ(Register(4, nullptr, nullptr, L"second"), S_OK);
  // The replaced default entry, the one in the other category and the one named "second".
  EXPECT_EQ(NativeMapperFilterCount(), 3u);
}

// Each of the first two removals differs from the record in one part of its key, category or
// instance, and must leave it in place.
TEST_F(Mapper, UnregisterRemovesOrAnswersNotFound) {
  const GUID CLSID_OtherCategory = {0x99, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(Register(1), S_OK);
  EXPECT_EQ(m_mapper->UnregisterFilter(&CLSID_OtherCategory, nullptr, CLSID_Test), kNotFound);
  EXPECT_EQ(m_mapper->UnregisterFilter(nullptr, L"other", CLSID_Test), kNotFound);
  EXPECT_EQ(NativeMapperFilterCount(), 1u);
  // The default category and the class identifier's text name the same entry.
  EXPECT_EQ(m_mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, kTestInstance, CLSID_Test),
            S_OK);
  // With a null second argument the lookup only tells whether a record exists.
  EXPECT_FALSE(NativeMapperFindFilter(CLSID_Test, nullptr));
  EXPECT_EQ(m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_Test), kNotFound);
  const NativeMapperCalls calls = NativeMapperCallCounts();
  EXPECT_EQ(calls.cRegisterFilter, 1);
  // Calls that found nothing count too: two mismatches, the removal and its repeat make four.
  EXPECT_EQ(calls.cUnregisterFilter, 4);
}

TEST_F(Mapper, RefusesWhatItCannotKeep) {
  // Announces one media type but has a null type array; it is used by the noTypes case below.
  REGFILTERPINS pin = {nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, nullptr};
  REGFILTER2 v2 = {};
  v2.dwVersion = 2;
  REGFILTER2 noPins = {};
  noPins.dwVersion = 1;
  // One pin is announced while rgPins stays null from the zeroed structure.
  noPins.cPins = 1;
  REGFILTER2 noTypes = {};
  noTypes.dwVersion = 1;
  noTypes.cPins = 1;
  noTypes.rgPins = &pin;
  const struct {
    const char* what;
    const REGFILTER2* prf2;
    HRESULT hr;
  } cases[] = {{"version 2", &v2, E_INVALIDARG},
               {"no pin array", &noPins, E_POINTER},
               {"no media type array", &noTypes, E_POINTER}};
  for (const auto& c : cases)
    EXPECT_EQ(m_mapper->RegisterFilter(CLSID_Test, L"T", nullptr, nullptr, nullptr, c.prf2), c.hr)
        << c.what;
  EXPECT_EQ(m_mapper->RegisterFilter(CLSID_Test, L"T", nullptr, nullptr, nullptr, nullptr),
            E_POINTER);
  IMoniker* pMoniker = nullptr;
  // This description is valid, with version 1 and no pins, so the refusal below can only come from
  // the request for a moniker.
  REGFILTER2 v1 = {};
  v1.dwVersion = 1;
  EXPECT_EQ(m_mapper->RegisterFilter(CLSID_Test, L"T", &pMoniker, nullptr, nullptr, &v1),
            E_NOTIMPL);
  // None of the refused calls may have left a record behind.
  EXPECT_EQ(NativeMapperFilterCount(), 0u);
}

// An injected fault must answer in place of the real work, leave the records alone and last until
// it is cleared, even across a new mapper object.
TEST_F(Mapper, InjectedFaultsAnswerUntilCleared) {
  ASSERT_EQ(Register(1), S_OK);
  NativeMapperFailRegister(E_ACCESSDENIED);
  // The record exists at this point, so a not-found answer can only be the injected one.
  NativeMapperFailUnregister(kNotFound);
  EXPECT_EQ(Register(2), E_ACCESSDENIED);
  EXPECT_EQ(m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_Test), kNotFound);
  NativeRegisteredFilter f;
  ASSERT_TRUE(NativeMapperFindFilter(CLSID_Test, &f)) << "a failed call changed the records";
  EXPECT_EQ(f.dwMerit, 1u);
  // The call that met the fault is counted along with the one that succeeded.
  EXPECT_EQ(NativeMapperCallCounts().cRegisterFilter, 2);

  m_mapper.Reset();
  NativeMapperFailCreate(E_OUTOFMEMORY);
  EXPECT_EQ(Create(), E_OUTOFMEMORY);
  EXPECT_EQ(m_mapper.Get(), nullptr);
  // S_OK lifts the creation fault alone; the registration fault is still in force below.
  NativeMapperFailCreate(S_OK);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Register(3), E_ACCESSDENIED) << "the other faults stay";

  // Clears records, counts and faults at once, while the mapper object already held goes on
  // working.
  NativeMapperClear();
  EXPECT_EQ(NativeMapperFilterCount(), 0u);
  EXPECT_EQ(NativeMapperCallCounts().cRegisterFilter, 0);
  EXPECT_EQ(Register(4), S_OK);
  EXPECT_EQ(m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_Test), S_OK);
}

TEST_F(Mapper, RegistrationsOutliveTheMapperObject) {
  ASSERT_EQ(Register(7), S_OK);
  EXPECT_EQ(NativeMapperLiveCount(), 1);
  m_mapper.Reset();
  EXPECT_EQ(NativeMapperLiveCount(), 0);
  ASSERT_EQ(Create(), S_OK);
  // A mapper created after the first was released finds the record the first one made.
  EXPECT_EQ(m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_Test), S_OK);
}

}  // namespace

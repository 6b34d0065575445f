// The shipped module, loaded as a COM host loads it and reached only through
// its four exports: the filter it creates, what keeps it loaded, and what
// registration writes for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/filter_mapper.h"
#include "tests/module/module_fixture.h"
#include "tests/module/registry_view.h"
#include "tests/support/recording_unknown.h"
#include "tests/support/references.h"

namespace {

// The filter's class identifier as registrations and programs know it.
const CLSID kZarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};
// The text form of kZarvent, to be kept in step with it. The last eight bytes are split two and
// six: A51F, then FAFBFD4F124E.
const WCHAR kZarventKey[] = L"CLSID\\{D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}";
const GUID kMpegLayer3Subtype = {
    0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {6C0F2B3A-8E41-4D7C-9A55-0F1E2D3C4B5A}
const CLSID kOtherClass = {
    0x6c0f2b3a, 0x8e41, 0x4d7c, {0x9a, 0x55, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a}};
constexpr HRESULT kNotFound = (HRESULT)0x80070002;
constexpr HRESULT kClassNotRegistered = (HRESULT)0x80040154;

class ModuleTest : public CModuleFixture {
 protected:
  static void SetUpTestSuite() { LoadModule(ZARVENT_MODULE_PATH); }

  IClassFactory* Factory() { return FactoryOf(kZarvent); }

  // The caller owns the one reference returned. The factory is released first, so that the filter
  // alone keeps the module loaded, and null comes back if either step fails.
  IBaseFilter* NewFilter() {
    IClassFactory* pFactory = Factory();
    if (!pFactory) return nullptr;
    void* pv = nullptr;
    EXPECT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IBaseFilter, &pv));
    DropReference(pFactory);
    return static_cast<IBaseFilter*>(pv);
  }

  static std::wstring ModulePath() {
    return std::wstring(Module().Path().begin(), Module().Path().end());
  }

};

TEST_F(ModuleTest, ClassObject) {
  // The marker must survive all three refusals, which shows that a refused call leaves the out
  // pointer alone. Only the successful call further down replaces it.
  void* pv = &pv;
  EXPECT_EQ(E_NOINTERFACE, Module().GetClassObject(kZarvent, IID_IPersist, &pv));
  EXPECT_EQ(E_NOINTERFACE, Module().GetClassObject(kOtherClass, IID_IPersist, &pv));
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, Module().GetClassObject(kOtherClass, IID_IClassFactory, &pv));
  EXPECT_EQ(&pv, pv);
  ASSERT_EQ(S_OK, Module().GetClassObject(kZarvent, IID_IClassFactory, &pv));
  EXPECT_EQ(0u, DropReference(static_cast<IClassFactory*>(pv)));
}

TEST_F(ModuleTest, CreatesTheFilter) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  CRecordingUnknown outer;
  EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IBaseFilter, nullptr));
  void* pv = &pv;
  EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, IID_IBaseFilter, &pv));
  EXPECT_EQ(nullptr, pv);

  // The same factory creates a filter after two refusals, so a refused call leaves it usable. The
  // final release returning 0 shows that the filter came with a single reference.
  ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IBaseFilter, &pv));
  DropReference(pFactory);
  auto* pFilter = static_cast<IBaseFilter*>(pv);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
  EXPECT_EQ(kZarvent, clsid);
  EXPECT_EQ(0u, DropReference(pFilter));
}

TEST_F(ModuleTest, AggregatedFilterDelegatesToTheOuterObject) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  CRecordingUnknown outer;
  void* pv = nullptr;
  ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, &pv));
  DropReference(pFactory);
  auto* pInner = static_cast<IUnknown*>(pv);

  void* pvFilter = nullptr;
  ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IBaseFilter, &pvFilter));
  auto* pFilter = static_cast<IBaseFilter*>(pvFilter);
  EXPECT_EQ(1, outer.AddRefCalls());

  void* pvOther = &pvOther;
  // The refusal is the outer object's answer, not the filter's: IBaseFilter derives from
  // IMediaFilter, yet the outer object decides. The recorded interface confirms that the query
  // arrived there unchanged.
  EXPECT_EQ(E_NOINTERFACE, pFilter->QueryInterface(IID_IMediaFilter, &pvOther));
  EXPECT_EQ(1, outer.QueryInterfaceCalls());
  EXPECT_EQ(IID_IMediaFilter, outer.LastQueriedInterface());

  // The pins count their references on the filter, so on the outer object.
  IPin* pPin = nullptr;
  ASSERT_EQ(S_OK, pFilter->FindPin(L"Out", &pPin));
  // One reference is from the query for IBaseFilter and one from FindPin. Releasing the pin and
  // the filter pointer gives both back to the outer object.
  EXPECT_EQ(2, outer.AddRefCalls());
  DropReference(pPin);
  DropReference(pFilter);
  EXPECT_EQ(2, outer.ReleaseCalls());

  // Nothing is held through the outer object any more, but the inner IUnknown still keeps the
  // filter, and so the module, alive.
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
  EXPECT_EQ(0u, DropReference(pInner));
}

// Whatever one holds of a filter keeps the module loaded.
IUnknown* HoldPin(IBaseFilter* pFilter, const WCHAR* pId) {
  IPin* pPin = nullptr;
  return SUCCEEDED(pFilter->FindPin(pId, &pPin)) ? pPin : nullptr;
}

IUnknown* HoldEnumeratedPin(IBaseFilter* pFilter) {
  IEnumPins* pEnum = nullptr;
  if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
  IPin* apPins[2] = {};
  ULONG cFetched = 0;
  pEnum->Next(2, apPins, &cFetched);
  // The enumerator goes before the pins are looked at, so that the second pin, the one returned,
  // is all that remains held. The first is released too; fewer than two pins gives null.
  DropReference(pEnum);
  if (cFetched != 2) return nullptr;
  DropReference(apPins[0]);
  return apPins[1];
}

IUnknown* HoldSeeking(IBaseFilter* pFilter) {
  IUnknown* pPin = HoldPin(pFilter, L"Out");
  if (!pPin) return nullptr;
  void* pv = nullptr;
  pPin->QueryInterface(IID_IMediaSeeking, &pv);
  // The pin's own reference is dropped, which leaves only the seeking interface. If the query
  // failed, pv is null and the calling test reports it.
  DropReference(pPin);
  return static_cast<IUnknown*>(pv);
}

TEST_F(ModuleTest, AnythingHeldKeepsTheModuleLoaded) {
  const struct {
    const char* name;
    // Plain function pointers, which lambdas without captures convert to. The return type must be
    // exactly IUnknown*, so the first lambda states it; it would otherwise be IBaseFilter*.
    IUnknown* (*hold)(IBaseFilter*);
  } cases[] = {
      {"filter", [](IBaseFilter* p) -> IUnknown* { AddReference(p); return p; }},
      {"input pin", [](IBaseFilter* p) { return HoldPin(p, L"In"); }},
      {"output pin", [](IBaseFilter* p) { return HoldPin(p, L"Out"); }},
      {"enumerated pin", HoldEnumeratedPin},
      {"output pin's seeking", HoldSeeking},
  };
  for (const auto& c : cases) {
    IBaseFilter* pFilter = NewFilter();
    ASSERT_NE(nullptr, pFilter);
    IUnknown* pHeld = c.hold(pFilter);
    ASSERT_NE(nullptr, pHeld) << c.name;
    // From here pHeld is the only thing held, so S_FALSE is due to it alone. S_OK after its
    // release shows that the filter went with it, and the next case starts from nothing.
    DropReference(pFilter);
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << c.name;
    DropReference(pHeld);
    EXPECT_EQ(S_OK, Module().CanUnloadNow()) << c.name;
  }

  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "factory";
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  DropReference(pFactory);
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "lock";
  pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  DropReference(pFactory);
  EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

// bOutput is also the expected value of bZero and bMany: the output pin is registered with both
// set, the input pin with neither. The ASSERT ends only this helper, which keeps the index below
// it in range.
void ExpectPin(const NativeRegisteredPin& pin, BOOL bOutput, const GUID& major, const GUID& minor) {
  EXPECT_EQ(L"", pin.strName);
  EXPECT_FALSE(pin.bRendered);
  EXPECT_EQ(bOutput, pin.bOutput);
  EXPECT_EQ(bOutput, pin.bZero);
  EXPECT_EQ(bOutput, pin.bMany);
  EXPECT_EQ(GUID_NULL, pin.clsConnectsToFilter);
  EXPECT_EQ(L"", pin.strConnectsToPin);
  ASSERT_EQ(1u, pin.vMediaTypes.size());
  EXPECT_EQ(major, pin.vMediaTypes[0].clsMajorType);
  EXPECT_EQ(minor, pin.vMediaTypes[0].clsMinorType);
}

// Needs exactly one filter in the mapper, so a second entry left by a repeated registration fails
// here. A failed ASSERT leaves this helper but not the test that called it.
void ExpectRegistered(const std::wstring& strModulePath) {
  std::wstring value;
  ASSERT_TRUE(ReadString(kZarventKey, nullptr, &value));
  EXPECT_EQ(L"Zarvent", value);
  const std::wstring server = std::wstring(kZarventKey) + L"\\InprocServer32";
  ASSERT_TRUE(ReadString(server, nullptr, &value));
  EXPECT_EQ(strModulePath, value);
  ASSERT_TRUE(ReadString(server, L"ThreadingModel", &value));
  EXPECT_EQ(L"Both", value);

  ASSERT_EQ(1u, NativeMapperFilterCount());
  NativeRegisteredFilter filter;
  ASSERT_TRUE(NativeMapperFindFilter(kZarvent, &filter));
  EXPECT_EQ(L"Zarvent", filter.strName);
  EXPECT_EQ(0x00600001u, filter.dwMerit);
  EXPECT_EQ(CLSID_LegacyAmFilterCategory, filter.clsCategory);
  ASSERT_EQ(2u, filter.vPins.size());
  // Pins are kept in the order of the setup record, input first and output second.
  ExpectPin(filter.vPins[0], FALSE, MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio);
  ExpectPin(filter.vPins[1], TRUE, MEDIATYPE_Audio, kMpegLayer3Subtype);
}

TEST_F(ModuleTest, RegistersAndUnregisters) {
  ASSERT_EQ(S_OK, Module().RegisterServer());
  ExpectRegistered(ModulePath());
  // Again: the values are rewritten and the mapper keeps one entry.
  ASSERT_EQ(S_OK, Module().RegisterServer());
  ExpectRegistered(ModulePath());

  ASSERT_EQ(S_OK, Module().UnregisterServer());
  EXPECT_FALSE(KeyExists(kZarventKey));
  EXPECT_EQ(0u, NativeMapperFilterCount());
}

TEST_F(ModuleTest, UnregisteringWhatIsGone) {
  // Nothing was registered before this, so neither the keys nor the mapper entry exist. Both
  // absences must count as success.
  NativeMapperFailUnregister(kNotFound);
  EXPECT_EQ(S_OK, Module().UnregisterServer());
  EXPECT_FALSE(KeyExists(kZarventKey));
}

TEST_F(ModuleTest, WithoutAMapperTheKeysStayAsTheyWere) {
  // The keys are written before the mapper is needed, so the failed registration leaves them
  // behind without a mapper entry.
  NativeMapperFailCreate(kClassNotRegistered);
  EXPECT_EQ(kClassNotRegistered, Module().RegisterServer());
  EXPECT_TRUE(KeyExists(kZarventKey));
  EXPECT_EQ(0u, NativeMapperFilterCount());

  // S_OK switches the fault off again, so that a full registration can precede the failing
  // removal.
  NativeMapperFailCreate(S_OK);
  ASSERT_EQ(S_OK, Module().RegisterServer());
  NativeMapperFailCreate(kClassNotRegistered);
  EXPECT_EQ(kClassNotRegistered, Module().UnregisterServer());
  // The failed removal must not have deleted the keys: keys and mapper entry are both still
  // complete. The registry is left filled here and is emptied by the next test's SetUp.
  ExpectRegistered(ModulePath());
}

}  // namespace

// The class factory, the exports and registration as the base classes serve
// them, driven through a fixture module whose creation function can be made
// to fail and whose second class has no setup record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/filter_mapper.h"
#include "tests/module/fixture_ids.h"
#include "tests/module/module_fixture.h"
#include "tests/module/registry_view.h"
#include "tests/support/recording_unknown.h"
#include "tests/support/references.h"

namespace {

// {0B7E4A10-2C55-4E61-8D3F-1A2B3C4D5E6F}: served by nobody.
const CLSID kUnknownClass = {
    0x0b7e4a10, 0x2c55, 0x4e61, {0x8d, 0x3f, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f}};
constexpr HRESULT kNotFound = (HRESULT)0x80070002;
constexpr HRESULT kClassNotRegistered = (HRESULT)0x80040154;
// The reasons the system gives a module's entry point.
constexpr DWORD kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3;

// Every test starts with the module set to make objects and with its counters at zero, whatever
// the test before it asked for.
class ModuleServicesTest : public CModuleFixture {
 protected:
  // The base SetUp dereferences the module pointer, so the load has to happen here, before the
  // first test. The base TearDownTestSuite deletes it again.
  static void SetUpTestSuite() { LoadModule(FIXTURE_MODULE_PATH); }

  void SetUp() override {
    CModuleFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only. Without this check the
    // lookups below would go on with a module that did not load completely.
    if (HasFatalFailure()) return;
    SetCreation = Module().Symbol<PFN_FixtureSetCreation>("FixtureSetCreation");
    CreationReport = Module().Symbol<PFN_FixtureCreationReport>("FixtureCreationReport");
    ASSERT_TRUE(SetCreation && CreationReport);
    // The module stays loaded for the whole suite and its counters with it. This call zeroes them
    // and forgets the last outer object, so the counts a test reads are its own.
    SetCreation(FIXTURE_CREATE_OBJECT, S_OK);
  }

  IClassFactory* Factory() { return FactoryOf(CLSID_FixtureObject); }

  struct Report {
    IUnknown* pLastOuter;
    LONG cCreated;
    LONG cDestroyed;
  };
  // The report is a copy taken at the moment of the call, so tests call this again after each
  // step. pLastOuter carries no reference and is good only for comparing addresses.
  Report Created() {
    Report r{};
    CreationReport(&r.pLastOuter, &r.cCreated, &r.cDestroyed);
    return r;
  }

  PFN_FixtureSetCreation SetCreation = nullptr;
  PFN_FixtureCreationReport CreationReport = nullptr;
};

// ---- DllGetClassObject ----------------------------------------------------

TEST_F(ModuleServicesTest, ClassObjectRefusals) {
  const struct {
    const char* name;
    const CLSID* pClsid;
    const IID* pIid;
    HRESULT hr;
  } cases[] = {
      // The interface is looked at before the class.
      {"persist on our class", &CLSID_FixtureObject, &IID_IPersist, E_NOINTERFACE},
      {"persist on another class", &kUnknownClass, &IID_IPersist, E_NOINTERFACE},
      {"factory of another class", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"unknown of another class", &kUnknownClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& c : cases) {
    // The variable's own address serves as a marker: it is not null and no call would hand it out.
    // A refusal that cleared the pointer would therefore show just as one that filled it would.
    void* pv = &pv;
    EXPECT_EQ(c.hr, Module().GetClassObject(*c.pClsid, *c.pIid, &pv)) << c.name;
    EXPECT_EQ(&pv, pv) << c.name << ": out pointer touched";
  }
  EXPECT_EQ(E_POINTER, Module().GetClassObject(CLSID_FixtureObject, IID_IClassFactory, nullptr));
}

TEST_F(ModuleServicesTest, ClassObjectIsANewFactoryWithOneReference) {
  // Two classes by two interfaces make four rounds. Both factories of a round are alive when their
  // addresses are compared; had the first been released, the second could have been given the same
  // memory.
  for (const CLSID* pClsid : {&CLSID_FixtureObject, &CLSID_FixtureHelper}) {
    for (const IID* pIid : {&IID_IClassFactory, &IID_IUnknown}) {
      void* pv = nullptr;
      ASSERT_EQ(S_OK, Module().GetClassObject(*pClsid, *pIid, &pv));
      void* pOther = nullptr;
      ASSERT_EQ(S_OK, Module().GetClassObject(*pClsid, *pIid, &pOther));
      EXPECT_NE(pv, pOther);
      auto* pFactory = static_cast<IClassFactory*>(pv);
      // AddRef returning 2 shows that the factory came with one reference. The next two releases
      // bring it to 1 and then 0, which ends it, so pFactory must not be used after them.
      EXPECT_EQ(2u, AddReference(pFactory));
      EXPECT_EQ(1u, DropReference(pFactory));
      EXPECT_EQ(0u, DropReference(pFactory));
      DropReference(static_cast<IClassFactory*>(pOther));
    }
  }
}

TEST_F(ModuleServicesTest, FactoryAnswersItsTwoInterfaces) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  // Both queries must give the very pointer the factory was handed out as. Each success adds a
  // reference, dropped at once, so the count is back at 1 when the loop ends.
  for (const IID* pIid : {&IID_IUnknown, &IID_IClassFactory}) {
    void* pv = nullptr;
    EXPECT_EQ(S_OK, pFactory->QueryInterface(*pIid, &pv));
    EXPECT_EQ(static_cast<void*>(pFactory), pv);
    DropReference(pFactory);
  }
  // A failed QueryInterface must clear the out pointer, unlike a refused GetClassObject, which
  // leaves it as it was.
  void* pv = &pv;
  EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(IID_IPersist, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));
  // Reaching 0 here also proves that neither of the two failed queries left a reference behind.
  EXPECT_EQ(0u, DropReference(pFactory));
}

// ---- IClassFactory::CreateInstance ------------------------------------------

TEST_F(ModuleServicesTest, CreateInstanceRefusesBeforeCreating) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  CRecordingUnknown outer;
  EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IPersist, nullptr));
  // The marker is not null, so finding null after the call means that the factory cleared it.
  void* pv = &pv;
  // Not CLASS_E_NOAGGREGATION: aggregation is fine, the interface is not.
  EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, IID_IPersist, &pv));
  EXPECT_EQ(nullptr, pv);
  // The creation function counts itself on entry, so 0 means that neither refused call reached it.
  // The outer object was not touched either.
  EXPECT_EQ(0, Created().cCreated);
  EXPECT_EQ(0, outer.AddRefCalls());
  DropReference(pFactory);
}

TEST_F(ModuleServicesTest, CreateInstanceGivesTheObject) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  void* pv = nullptr;
  ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPersist, &pv));
  auto* pPersist = static_cast<IPersist*>(pv);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
  EXPECT_EQ(CLSID_FixtureObject, clsid);
  EXPECT_EQ(nullptr, Created().pLastOuter);
  // The caller holds the only reference.
  EXPECT_EQ(0u, DropReference(pPersist));
  EXPECT_EQ(1, Created().cDestroyed);
  DropReference(pFactory);
}

TEST_F(ModuleServicesTest, CreateInstanceFailures) {
  // The last two columns are the code CreateInstance must return and how many objects must be gone
  // by then. A missing object with a success code, S_OK or S_FALSE, becomes E_OUTOFMEMORY, while a
  // failure code is passed on as it is. Where an object was made but cannot be handed out, because
  // of the code or the interface, it must be destroyed before the call returns, hence the 1.
  const struct {
    const char* name;
    FixtureCreation creation;
    HRESULT hrCreation;
    const IID* pIid;
    HRESULT hr;
    LONG cDestroyed;
  } cases[] = {
      {"nothing, no code", FIXTURE_CREATE_NOTHING, S_OK, &IID_IPersist, E_OUTOFMEMORY, 0},
      {"nothing, success code", FIXTURE_CREATE_NOTHING, S_FALSE, &IID_IPersist, E_OUTOFMEMORY, 0},
      {"nothing, failure code", FIXTURE_CREATE_NOTHING, E_ACCESSDENIED, &IID_IPersist,
       E_ACCESSDENIED, 0},
      {"object and failure code", FIXTURE_CREATE_OBJECT_AND_CODE, E_FAIL, &IID_IPersist, E_FAIL,
       1},
      {"interface not offered", FIXTURE_CREATE_OBJECT, S_OK, &IID_IPin, E_NOINTERFACE, 1},
  };
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  for (const auto& c : cases) {
    // Setting the mode also zeroes the counters, so each row expects exactly one creation although
    // all rows share one factory.
    SetCreation(c.creation, c.hrCreation);
    void* pv = &pv;
    EXPECT_EQ(c.hr, pFactory->CreateInstance(nullptr, *c.pIid, &pv)) << c.name;
    EXPECT_EQ(nullptr, pv) << c.name;
    EXPECT_EQ(1, Created().cCreated) << c.name;
    EXPECT_EQ(c.cDestroyed, Created().cDestroyed) << c.name;
  }
  DropReference(pFactory);
}

// S_FALSE from the creation function is a success, so the object survives, but the caller of
// CreateInstance still sees plain S_OK.
TEST_F(ModuleServicesTest, ObjectWithSuccessCodeIsKept) {
  SetCreation(FIXTURE_CREATE_OBJECT_AND_CODE, S_FALSE);
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  void* pv = nullptr;
  EXPECT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPersist, &pv));
  ASSERT_NE(nullptr, pv);
  EXPECT_EQ(0, Created().cDestroyed);
  DropReference(static_cast<IPersist*>(pv));
  DropReference(pFactory);
}

TEST_F(ModuleServicesTest, AggregatedObjectDelegatesToTheOuterObject) {
  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  CRecordingUnknown outer;
  void* pv = nullptr;
  // With an outer object only IUnknown may be asked for. What comes back is the object's own
  // non-delegating IUnknown, which controls its lifetime.
  ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, &pv));
  DropReference(pFactory);
  EXPECT_EQ(&outer, Created().pLastOuter);
  // The inner object keeps its outer pointer without a reference. A counted one would make a
  // cycle, as the outer object owns the inner one, and neither would ever go away.
  EXPECT_EQ(0, outer.AddRefCalls());
  auto* pInner = static_cast<IUnknown*>(pv);

  // The inner IUnknown answers for the object itself.
  void* pvPersist = nullptr;
  ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IPersist, &pvPersist));
  // The query was answered by the inner object, but the reference it added belongs to the IPersist
  // pointer and so was counted on the outer object.
  EXPECT_EQ(1, outer.AddRefCalls());
  auto* pPersist = static_cast<IPersist*>(pvPersist);

  // Its interfaces hand every IUnknown call to the outer object.
  void* pvOuter = nullptr;
  EXPECT_EQ(S_OK, pPersist->QueryInterface(IID_IUnknown, &pvOuter));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), pvOuter);
  EXPECT_EQ(1, outer.QueryInterfaceCalls());
  // The outer object now counts three AddRef calls: the inner query for IPersist, the query for
  // IUnknown passed on to it, and this one. The releases below match them, two through pPersist
  // and one on the outer object itself.
  AddReference(pPersist);
  DropReference(pPersist);
  DropReference(pPersist);
  DropReference(&outer);
  EXPECT_EQ(3, outer.AddRefCalls());
  EXPECT_EQ(3, outer.ReleaseCalls());

  // Dropping the interface references did not end the object, since they were counted elsewhere.
  // Only the inner IUnknown holds it, and releasing that destroys it.
  EXPECT_EQ(0, Created().cDestroyed);
  EXPECT_EQ(0u, DropReference(pInner));
  EXPECT_EQ(1, Created().cDestroyed);
}

// ---- DllCanUnloadNow --------------------------------------------------------

TEST_F(ModuleServicesTest, CanUnloadOnlyWhenNothingIsHeld) {
  EXPECT_EQ(S_OK, Module().CanUnloadNow());

  IClassFactory* pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "factory alive";

  void* pv = nullptr;
  ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPersist, &pv));
  // Locks are counted, not just switched on: two are taken here and it takes two LockServer(FALSE)
  // calls to undo them.
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
  DropReference(pFactory);
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "object alive and locked";

  DropReference(static_cast<IPersist*>(pv));
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "locked twice";

  // The factory that took the locks is gone. A new one can release them because the count belongs
  // to the module, not to a factory.
  pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  DropReference(pFactory);
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "locked once";

  pFactory = Factory();
  ASSERT_NE(nullptr, pFactory);
  EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
  // The last lock is gone, but the factory used to release it is itself an object that keeps the
  // module loaded.
  EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "factory alive, no lock";
  DropReference(pFactory);
  EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

// ---- entry point ------------------------------------------------------------

TEST_F(ModuleServicesTest, EntryPointRecordsTheHandleAndCallsTheInitRoutines) {
  auto EntryPoint = Module().Symbol<PFN_FixtureEntryPoint>("FixtureEntryPoint");
  auto InitCalls = Module().Symbol<PFN_FixtureInitCalls>("FixtureInitCalls");
  ASSERT_TRUE(EntryPoint && InitCalls);
  // Only the address matters: it is a handle value that no loader gave, so finding it again shows
  // that the entry point stored what it was passed.
  int handle = 0;
  const HINSTANCE hGiven = &handle;

  // Attach and detach each call the init routine of both classes, with TRUE and FALSE in turn. The
  // thread reasons call none, so bLoading is not looked at in those rows.
  const struct {
    DWORD dwReason;
    LONG cCalls;
    BOOL bLoading;
  } cases[] = {
      {kProcessAttach, 2, TRUE},
      {kThreadAttach, 0, FALSE},
      {kThreadDetach, 0, FALSE},
      {kProcessDetach, 2, FALSE},
  };
  for (const auto& c : cases) {
    HINSTANCE hRecorded = nullptr;
    // FixtureEntryPoint clears the recorded calls first, so each count belongs to one reason
    // alone. S_OK stands for DllMain having returned TRUE.
    EXPECT_EQ(S_OK, EntryPoint(hGiven, c.dwReason, &hRecorded)) << c.dwReason;
    EXPECT_EQ(hGiven, hRecorded);
    FixtureInitCall calls[4] = {};
    LONG cCalls = 0;
    InitCalls(calls, 4, &cCalls);
    // This must stop the test on a wrong count. The loop below indexes expected, which has two
    // entries, by the number of calls, and the module reports the full number even if it exceeds
    // the array it was given.
    ASSERT_EQ(c.cCalls, cCalls) << c.dwReason;
    const CLSID* expected[] = {&CLSID_FixtureObject, &CLSID_FixtureHelper};
    for (LONG i = 0; i < cCalls; ++i) {
      EXPECT_EQ(c.bLoading, calls[i].bLoading);
      EXPECT_EQ(*expected[i], calls[i].clsid);
    }
  }
}

// ---- registration -----------------------------------------------------------

struct KeysSeen {
  bool bObject;
  bool bHelper;
};

// Looks at each class's top key only; the subkeys and values are checked by the tests that read
// them.
KeysSeen ServerKeys() { return {KeyExists(ClassKey(CLSID_FixtureObject)), KeyExists(ClassKey(CLSID_FixtureHelper))}; }

TEST_F(ModuleServicesTest, RegisterWritesEveryClassAndMapsOnlySetUpFilters) {
  ASSERT_EQ(S_OK, Module().RegisterServer());
  const struct {
    const CLSID* pClsid;
    const WCHAR* pName;
  } classes[] = {{&CLSID_FixtureObject, L"Fixture object"}, {&CLSID_FixtureHelper, L"Fixture helper"}};
  // Widens the path character by character, which keeps the text as it is for ASCII paths. Both
  // iterators must come from the same string, so Path() has to return a reference.
  std::wstring path(Module().Path().begin(), Module().Path().end());
  for (const auto& c : classes) {
    const std::wstring key = ClassKey(*c.pClsid);
    std::wstring value;
    DWORD cb = 0;
    ASSERT_TRUE(ReadString(key, nullptr, &value, &cb));
    EXPECT_EQ(c.pName, value);
    // The stored size is in bytes and includes the terminating null: "Fixture object" has 14
    // characters, so 15 times sizeof(WCHAR).
    EXPECT_EQ((value.size() + 1) * sizeof(WCHAR), cb);
    ASSERT_TRUE(ReadString(key + L"\\InprocServer32", nullptr, &value, &cb));
    EXPECT_EQ(path, value);
    EXPECT_EQ((value.size() + 1) * sizeof(WCHAR), cb);
    ASSERT_TRUE(ReadString(key + L"\\InprocServer32", L"ThreadingModel", &value, &cb));
    EXPECT_EQ(L"Both", value);
    EXPECT_EQ(5 * sizeof(WCHAR), cb);
  }
  // Two classes have keys but only one is mapped, since the helper's template has a null setup
  // record.
  EXPECT_EQ(1u, NativeMapperFilterCount());
  NativeRegisteredFilter filter;
  ASSERT_TRUE(NativeMapperFindFilter(CLSID_FixtureObject, &filter));
  EXPECT_EQ(L"Fixture filter", filter.strName);
  EXPECT_EQ(0x00200000u, filter.dwMerit);
  EXPECT_EQ(CLSID_LegacyAmFilterCategory, filter.clsCategory);
  ASSERT_EQ(1u, filter.vPins.size());
  ASSERT_EQ(1u, filter.vPins[0].vMediaTypes.size());
  EXPECT_EQ(MEDIATYPE_Stream, filter.vPins[0].vMediaTypes[0].clsMajorType);

  ASSERT_EQ(S_OK, Module().UnregisterServer());
  EXPECT_FALSE(KeyExists(ClassKey(CLSID_FixtureObject)));
  EXPECT_FALSE(KeyExists(ClassKey(CLSID_FixtureHelper)));
  EXPECT_EQ(0u, NativeMapperFilterCount());
}

TEST_F(ModuleServicesTest, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(S_OK, Module().RegisterServer());
  ASSERT_EQ(S_OK, Module().RegisterServer());
  EXPECT_EQ(1u, NativeMapperFilterCount());
  // The counts are taken before UnregisterServer below, which would add to the removals.
  const NativeMapperCalls calls = NativeMapperCallCounts();
  // Each registration removes the filter before adding it.
  EXPECT_EQ(2, calls.cUnregisterFilter);
  EXPECT_EQ(2, calls.cRegisterFilter);
  ASSERT_EQ(S_OK, Module().UnregisterServer());
  EXPECT_EQ(0u, NativeMapperFilterCount());
}

// One registration step with the mapper made to fail, from a registered or
// an unregistered state.
struct MapperFaultCase {
  const char* name;
  bool bRegisteredBefore;
  void (*inject)(HRESULT);
  HRESULT hrFault;
  bool bRegister;
  HRESULT hr;
  bool bKeysAfter;
  bool bMappedAfter;
};

// Registration writes the keys before it turns to the mapper, so they remain when the mapper
// fails, and failing to remove an old entry does not stop it. Unregistration does the mapper first
// and keeps the keys if that fails. "Not found" counts as success in both directions. In the last
// row the entry is still mapped because the injected answer took the place of the removal.
const MapperFaultCase kMapperFaults[] = {
    {"register, no mapper", false, NativeMapperFailCreate, kClassNotRegistered, true,
     kClassNotRegistered, true, false},
    {"register, mapper refuses", false, NativeMapperFailRegister, E_ACCESSDENIED, true,
     E_ACCESSDENIED, true, false},
    {"register, mapper says not found", false, NativeMapperFailRegister, kNotFound, true, S_OK,
     true, false},
    {"register, stale entry not removable", false, NativeMapperFailUnregister, E_ACCESSDENIED,
     true, S_OK, true, true},
    {"unregister, no mapper", true, NativeMapperFailCreate, kClassNotRegistered, false,
     kClassNotRegistered, true, true},
    {"unregister, mapper refuses", true, NativeMapperFailUnregister, E_ACCESSDENIED, false,
     E_ACCESSDENIED, true, true},
    {"unregister, nothing there", false, NativeMapperFailUnregister, kNotFound, false, S_OK, false,
     false},
    {"unregister, mapper says not found", true, NativeMapperFailUnregister, kNotFound, false,
     S_OK, false, true},
};

// Failure messages name the case.
void PrintTo(const MapperFaultCase& c, std::ostream* os) { *os << c.name; }

class MapperFaultTest : public ModuleServicesTest,
                        public ::testing::WithParamInterface<MapperFaultCase> {};

TEST_P(MapperFaultTest, ReportsAndLeavesWhatWasDone) {
  const MapperFaultCase& c = GetParam();
  if (c.bRegisteredBefore) {
    ASSERT_EQ(S_OK, Module().RegisterServer());
  }
  // The fault comes after the preparing registration, which has to succeed. It is not taken back
  // here: the fixture's NativeMapperClear has to do that, as a later case may begin by
  // registering.
  c.inject(c.hrFault);
  EXPECT_EQ(c.hr, c.bRegister ? Module().RegisterServer() : Module().UnregisterServer());
  const KeysSeen keys = ServerKeys();
  EXPECT_EQ(c.bKeysAfter, keys.bObject);
  EXPECT_EQ(c.bKeysAfter, keys.bHelper);
  // The null out pointer asks only whether the filter is there.
  EXPECT_EQ(c.bMappedAfter, NativeMapperFindFilter(CLSID_FixtureObject, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Cases, MapperFaultTest, ::testing::ValuesIn(kMapperFaults),
                         [](const ::testing::TestParamInfo<MapperFaultCase>& info) {
                           // A test name may hold only letters, digits and underscores, and must
                           // be unique within the suite. "register, no mapper" becomes
                           // "register__no_mapper", the comma and the space giving one underscore
                           // each.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(ModuleServicesTest, UnregisterOfAPartlyDeletedRegistration) {
  ASSERT_EQ(S_OK, Module().RegisterServer());
  // Someone removed one class's keys by hand.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(CLSID_FixtureHelper).c_str()));
  // The helper's missing keys count as already removed, so the call succeeds and still deletes the
  // other class's keys.
  EXPECT_EQ(S_OK, Module().UnregisterServer());
  const KeysSeen keys = ServerKeys();
  EXPECT_FALSE(keys.bObject);
  EXPECT_FALSE(keys.bHelper);
}

TEST_F(ModuleServicesTest, RegistrationOverwritesStaleValues) {
  const std::wstring server = ClassKey(CLSID_FixtureObject) + L"\\InprocServer32";
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &hKey, nullptr));
  const WCHAR stale[] = L"Apartment";
  // sizeof(stale) is the size in bytes with the terminating null, 10 WCHARs for "Apartment", as
  // REG_SZ data requires. The null name in the next call means the key's default value, where the
  // module's path belongs.
  RegSetValueExW(hKey, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(stale),
                 sizeof(stale));
  RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stale), sizeof(stale));
  RegCloseKey(hKey);

  ASSERT_EQ(S_OK, Module().RegisterServer());
  std::wstring value;
  ASSERT_TRUE(ReadString(server, L"ThreadingModel", &value));
  EXPECT_EQ(L"Both", value);
  ASSERT_TRUE(ReadString(server, nullptr, &value));
  EXPECT_EQ(std::wstring(Module().Path().begin(), Module().Path().end()), value);
  ASSERT_EQ(S_OK, Module().UnregisterServer());
}

}  // namespace

// The registry: nested keys with case-insensitive names, string values with
// the size query protocol, tree deletion, handles.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// The registry is shared by the whole process, so it is cleared before and after each test.
// Handles obtained through Create and Open are collected in m_vOpen and closed in TearDown; a test
// that calls the registry functions directly closes its own.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { NativeRegistryClear(); }
  void TearDown() override {
    // Closing must succeed even for handles whose key was deleted or cleared during the test,
    // since those stay in the list too.
    for (HKEY h : m_vOpen) EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    NativeRegistryClear();
  }
  // Only a successful call records the handle, so a test may expect failures through this helper
  // without spoiling the cleanup. The starting key comes last because most callers begin at the
  // root.
  LONG Create(LPCWSTR path, HKEY* ph, DWORD* pdw = nullptr, HKEY hFrom = HKEY_CLASSES_ROOT) {
    LONG lr = RegCreateKeyExW(hFrom, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, ph, pdw);
    if (lr == ERROR_SUCCESS) m_vOpen.push_back(*ph);
    return lr;
  }
  LONG Open(LPCWSTR path, HKEY* ph, HKEY hFrom = HKEY_CLASSES_ROOT) {
    LONG lr = RegOpenKeyExW(hFrom, path, 0, KEY_READ, ph);
    if (lr == ERROR_SUCCESS) m_vOpen.push_back(*ph);
    return lr;
  }
  // The stored size is in bytes and counts the terminator: "Both" has 4 characters and is stored
  // as 5 * sizeof(WCHAR).
  static LONG SetString(HKEY h, LPCWSTR name, const std::wstring& s) {
    return RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                          DWORD((s.size() + 1) * sizeof(WCHAR)));
  }
  static std::wstring GetString(HKEY h, LPCWSTR name, LONG* plr = nullptr) {
    WCHAR sz[256] = {};
    DWORD cb = sizeof sz, dwType = REG_NONE;
    LONG lr = RegQueryValueExW(h, name, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
    if (plr) *plr = lr;
    return lr == ERROR_SUCCESS && dwType == REG_SZ ? sz : L"<none>";
  }
  std::vector<HKEY> m_vOpen;
};

TEST_F(Registry, NestedKeysAreCreatedOnceAndFoundInAnyCase) {
  HKEY h = nullptr;
  DWORD dw = 0;
  ASSERT_EQ(Create(L"CLSID\\{AB}\\InprocServer32", &h, &dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, DWORD(REG_CREATED_NEW_KEY));
  // The first call made three levels at once. Finding this middle one as existing, spelled in
  // lower case, proves both that and the case rule.
  ASSERT_EQ(Create(L"clsid\\{ab}", &h, &dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, DWORD(REG_OPENED_EXISTING_KEY)) << "made on the way";
  ASSERT_EQ(Open(L"CLSID\\{aB}\\INPROCSERVER32", &h), ERROR_SUCCESS);
  HKEY hClsid = nullptr;
  ASSERT_EQ(Open(L"Clsid", &hClsid), ERROR_SUCCESS);
  ASSERT_EQ(Open(L"{AB}\\InprocServer32", &h, hClsid), ERROR_SUCCESS) << "relative to a handle";
  ASSERT_EQ(Create(L"{CD}", &h, &dw, hClsid), ERROR_SUCCESS);
  // The key made relative to the CLSID handle must be visible by its full path from the root.
  ASSERT_EQ(Open(L"CLSID\\{CD}", &h), ERROR_SUCCESS);
}

TEST_F(Registry, OpenAndCreateRefuseWhatIsNotThere) {
  HKEY h = nullptr, hGood = nullptr;
  // A and A\B exist, so the paths below with a doubled or trailing separator can fail for their
  // form alone.
  ASSERT_EQ(Create(L"A\\B", &hGood), ERROR_SUCCESS);
  const struct {
    LPCWSTR path;
    LONG lrOpen, lrCreate;
  } cases[] = {
      {L"A\\C", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},  {L"X", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
      {L"\\A", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME}, {L"A\\\\B", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
      {L"A\\", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    // Open comes before Create in each round, because a successful Create would make the missing
    // key exist.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, c.path, 0, KEY_READ, &h), c.lrOpen);
    EXPECT_EQ(Create(c.path, &h), c.lrCreate);
  }
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  // The address of a local variable stands for a handle the registry never gave out.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(&h), L"A", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DefaultAndNamedValuesKeepTheirBytes) {
  HKEY h = nullptr;
  ASSERT_EQ(Create(L"CLSID\\{AB}", &h), ERROR_SUCCESS);
  LONG lr = 0;
  // The returned text is ignored here; the status is what tells a missing value from an empty one.
  GetString(h, nullptr, &lr);
  EXPECT_EQ(lr, ERROR_FILE_NOT_FOUND) << "no default value yet";
  ASSERT_EQ(SetString(h, nullptr, L"Zarvent"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(h, L""), L"Zarvent") << "NULL and empty both name the default";
  ASSERT_EQ(SetString(h, L"ThreadingModel", L"Both"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(h, L"threadingmodel"), L"Both");
  ASSERT_EQ(SetString(h, L"THREADINGMODEL", L"Apartment"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(h, L"ThreadingModel"), L"Apartment") << "the same value, overwritten";
  GetString(h, L"Other", &lr);
  EXPECT_EQ(lr, ERROR_FILE_NOT_FOUND);

  // Bytes as given: a string stored without its terminator stays without.
  const BYTE raw[4] = {'a', 0, 'b', 0};
  ASSERT_EQ(RegSetValueExW(h, L"Raw", 0, REG_SZ, raw, 4), ERROR_SUCCESS);
  DWORD cb = 0;
  // A null buffer with a size pointer asks for the size alone.
  ASSERT_EQ(RegQueryValueExW(h, L"Raw", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 4u);
  // Null data together with a length of 4 is a contradiction and must be refused.
  EXPECT_EQ(RegSetValueExW(h, L"Bad", 0, REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, QueryTellsTheSizeAndRefusesTooSmallABuffer) {
  HKEY h = nullptr;
  ASSERT_EQ(Create(L"K", &h), ERROR_SUCCESS);
  ASSERT_EQ(SetString(h, L"V", L"Both"), ERROR_SUCCESS);
  const DWORD cbValue = 5 * sizeof(WCHAR);  // with the terminator
  // The rows go from a pure size query through rooms that are one byte short and empty to an exact
  // and a generous fit.
  const struct {
    bool bBuffer;
    DWORD cbRoom;
    LONG lr;
  } cases[] = {{false, 0, ERROR_SUCCESS},
               {true, cbValue - 1, ERROR_MORE_DATA},
               {true, 0, ERROR_MORE_DATA},
               {true, cbValue, ERROR_SUCCESS},
               {true, 200, ERROR_SUCCESS}};
  for (const auto& c : cases) {
    WCHAR sz[100];
    // The filler shows whether a query that failed wrote into the buffer all the same.
    std::fill(std::begin(sz), std::end(sz), L'#');
    DWORD cb = c.cbRoom, dwType = REG_NONE;
    EXPECT_EQ(RegQueryValueExW(h, L"V", nullptr, &dwType, c.bBuffer ? reinterpret_cast<BYTE*>(sz) : nullptr, &cb),
              c.lr)
        << c.cbRoom;
    // The size comes back as that of the value in every row, not as the room offered: 200 shrinks
    // to it, and a room of 0 grows to it, so a caller can allocate and ask again.
    EXPECT_EQ(cb, cbValue) << c.cbRoom;
    EXPECT_EQ(dwType, DWORD(REG_SZ));
    if (c.lr == ERROR_SUCCESS && c.bBuffer)
      EXPECT_STREQ(sz, L"Both");
    else
      EXPECT_EQ(sz[0], L'#') << "written although it did not fit";
  }
  WCHAR sz[8];
  // Without a size the function cannot know how much room the buffer has, so this is refused. With
  // both pointers null, as below, only the type is asked for.
  EXPECT_EQ(RegQueryValueExW(h, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(sz), nullptr),
            ERROR_INVALID_PARAMETER);
  DWORD dwType = REG_NONE;
  EXPECT_EQ(RegQueryValueExW(h, L"V", nullptr, &dwType, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(dwType, DWORD(REG_SZ));
}

TEST_F(Registry, DeleteTreeTakesTheKeyAndAllBelowIt) {
  HKEY hInproc = nullptr, hOther = nullptr, h = nullptr;
  ASSERT_EQ(Create(L"CLSID\\{AB}\\InprocServer32", &hInproc), ERROR_SUCCESS);
  ASSERT_EQ(SetString(hInproc, L"ThreadingModel", L"Both"), ERROR_SUCCESS);
  // A sibling under the same parent, to show that the deletion stays within its own branch.
  ASSERT_EQ(Create(L"CLSID\\{CD}", &hOther), ERROR_SUCCESS);
  ASSERT_EQ(SetString(hOther, nullptr, L"kept"), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"clsid\\{ab}"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{AB}", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{AB}\\InprocServer32", 0, KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetString(hOther, nullptr), L"kept");
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{AB}"), ERROR_FILE_NOT_FOUND);
  // A missing parent gives the same answer as a missing key.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Nowhere\\{AB}"), ERROR_FILE_NOT_FOUND);

  // A handle that was open on the deleted key now answers that it is gone.
  LONG lr = 0;
  GetString(hInproc, L"ThreadingModel", &lr);
  EXPECT_EQ(lr, ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(hInproc, L"X", L"y"), ERROR_KEY_DELETED);
  // A deleted key cannot be brought back by creating something below its old handle.
  EXPECT_EQ(Create(L"Sub", &h, nullptr, hInproc), ERROR_KEY_DELETED);

  // Re-creating gives a new, empty key.
  ASSERT_EQ(Create(L"CLSID\\{AB}\\InprocServer32", &h), ERROR_SUCCESS);
  // The old ThreadingModel value must not reappear with the new key of the same name.
  GetString(h, L"ThreadingModel", &lr);
  EXPECT_EQ(lr, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteTreeWithoutSubkeyEmptiesButKeeps) {
  HKEY h = nullptr, hChild = nullptr;
  ASSERT_EQ(Create(L"K", &h), ERROR_SUCCESS);
  ASSERT_EQ(SetString(h, L"V", L"v"), ERROR_SUCCESS);
  ASSERT_EQ(Create(L"K\\Child", &hChild), ERROR_SUCCESS);
  // With a null subkey the handle's own key loses its values and children, but remains usable
  // through the same handle.
  ASSERT_EQ(RegDeleteTreeW(h, nullptr), ERROR_SUCCESS);
  LONG lr = 0;
  GetString(h, L"V", &lr);
  EXPECT_EQ(lr, ERROR_FILE_NOT_FOUND);
  // Reusing hChild loses nothing, since m_vOpen keeps its own copy of the handle for TearDown.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"K\\Child", 0, KEY_READ, &hChild), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetString(h, L"V", L"again"), ERROR_SUCCESS) << "the key itself stays";
}

TEST_F(Registry, HandlesCloseOnceAndTheRootNeverCloses) {
  HKEY h = nullptr;
  // Called directly and not through Create, which would have TearDown close the handle a second
  // time and fail.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetString(h, L"V", L"v"), ERROR_INVALID_HANDLE);
  // Closing the root reports success but has no effect, as the Create that follows shows.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  EXPECT_EQ(Create(L"K", &h), ERROR_SUCCESS);
}

TEST_F(Registry, ClearEmptiesEverything) {
  HKEY h = nullptr;
  ASSERT_EQ(Create(L"A\\B", &h), ERROR_SUCCESS);
  // A value directly on the root checks that clearing removes more than the subkeys.
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Top", L"v"), ERROR_SUCCESS);
  NativeRegistryClear();
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  LONG lr = 0;
  GetString(HKEY_CLASSES_ROOT, L"Top", &lr);
  EXPECT_EQ(lr, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ThreadsWorkOnTheirOwnKeysAtOnce) {
  const int kThreads = 4, kRounds = 100;
  std::atomic<int> cWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's number is captured by value because the loop goes on changing t while the
    // thread runs.
    threads.emplace_back([&, t] {
      const std::wstring path = L"CLSID\\{T" + std::to_wstring(t) + L"}\\InprocServer32";
      const std::wstring value = L"thread " + std::to_wstring(t);
      for (int i = 0; i < kRounds; ++i) {
        HKEY h = nullptr;
        // Create is avoided because m_vOpen has no lock and would be changed by several threads at
        // once.
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr) != ERROR_SUCCESS) {
          ++cWrong;
          continue;
        }
        if (SetString(h, nullptr, value) != ERROR_SUCCESS || GetString(h, nullptr) != value) ++cWrong;
        RegCloseKey(h);
        // Deletes this thread's own {T} key with its child and leaves CLSID alone, so the threads
        // meet at that parent while adding and removing different keys.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\{T" + std::to_wstring(t) + L"}").c_str());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(cWrong, 0);
  HKEY h = nullptr;
  ASSERT_EQ(Open(L"CLSID", &h), ERROR_SUCCESS) << "the shared parent stays";
}

}  // namespace

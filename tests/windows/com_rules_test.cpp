// COM's rules on every object zarvent.ax hands out, loaded from its file and
// reached through its exports in Wine's COM (the native module runs the same
// check, tests/module/com_rules_test.cpp).
#include <gtest/gtest.h>

#include <utility>

#include <windows.h>
#include <dshow.h>

#include "tests/support/com_rules.h"

namespace {

// The class ID asked of DllGetClassObject directly, so the test needs no registration of the
// module.
const CLSID kZarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// Loads the module and finds its exports for each test, and gives both back afterwards. A test's
// own interface pointers are gone before TearDown unloads the code behind them.
class ComRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    m_hModule = LoadLibraryW(ZARVENT_MODULE_PATH);
    ASSERT_NE(nullptr, m_hModule) << GetLastError();
    // The step through void* keeps the compiler from warning about a cast between unrelated
    // function types.
    m_pGetClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    m_pCanUnloadNow = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
    ASSERT_NE(nullptr, m_pGetClassObject);
    ASSERT_NE(nullptr, m_pCanUnloadNow);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, so the handle may still be null here.
    if (m_hModule) FreeLibrary(m_hModule);
    CoUninitialize();
  }

  HMODULE m_hModule = nullptr;
  GetClassObjectFn m_pGetClassObject = nullptr;
  CanUnloadNowFn m_pCanUnloadNow = nullptr;
};

TEST_F(ComRulesTest, EveryObjectTheModuleHandsOutKeepsThem) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, m_pGetClassObject(kZarvent, IID_IClassFactory, factory.PutVoid()));
  // The factory is moved in, so that this test keeps no reference of its own while the check asks
  // whether the module can unload.
  EXPECT_EQ("", CheckModuleObjects(std::move(factory), [&] { return m_pCanUnloadNow(); }));
}

}  // namespace

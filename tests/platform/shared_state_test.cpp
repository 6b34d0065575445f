// One class table, one registry and one mapper per process: a module loaded
// with dlopen and its host see the same.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "platform/linux/filter_mapper.h"
#include "platform/platform.h"
#include "tests/support/references.h"

namespace {

TEST(SharedState, ALoadedModuleAndItsHostSeeTheSameServices) {
  NativeMapperClear();
  NativeRegistryClear();
  void* hModule = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(hModule, nullptr) << dlerror();
  auto run = reinterpret_cast<HRESULT (*)(REFCLSID)>(dlsym(hModule, "ProbeRun"));
  ASSERT_NE(run, nullptr);
  const GUID clsid = {0x5eed, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(run(clsid), S_OK);

  NativeRegisteredFilter f;
  EXPECT_TRUE(NativeMapperFindFilter(clsid, &f));
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"probe", 0, KEY_READ, &hKey), ERROR_SUCCESS);
  WCHAR sz[32] = {};
  DWORD cb = sizeof sz;
  EXPECT_EQ(RegQueryValueExW(hKey, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(sz), &cb),
            ERROR_SUCCESS);
  EXPECT_STREQ(sz, L"from the module");
  RegCloseKey(hKey);
  IUnknown* p = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                             reinterpret_cast<void**>(&p)),
            S_OK);
  DropReference(p);

  NativeResetClassTable();  // the creator lives in the module
  dlclose(hModule);
  NativeMapperClear();
  NativeRegistryClear();
}

}  // namespace

// Modules loaded through COM's library calls: CoFreeUnusedLibraries frees
// the ones loaded to be freed once they say they can unload, and a module
// held for a thread stays until that thread has ended.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

bool ProbeLoaded() {
  void* hModule = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (hModule == nullptr) return false;
  dlclose(hModule);
  return true;
}

std::wstring ProbePath() {
  std::wstring path;
  for (const char* p = PROBE_MODULE_PATH; *p; ++p) path += WCHAR(*p);
  return path;
}

template <class F>
F ProbeSymbol(void* hModule, const char* name) {
  return reinterpret_cast<F>(dlsym(hModule, name));
}

TEST(Library, CoFreeUnusedLibrariesFreesWhatWasLoadedToBeFreedOnceItCanUnload) {
  std::wstring path = ProbePath();
  ASSERT_FALSE(ProbeLoaded());
  void* hModule = CoLoadLibrary(&path[0], TRUE);
  ASSERT_NE(hModule, nullptr) << dlerror();
  const auto setCanUnload = ProbeSymbol<void (*)(HRESULT)>(hModule, "ProbeSetCanUnloadNow");
  ASSERT_NE(setCanUnload, nullptr);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ProbeLoaded()) << "freed while it said S_FALSE";
  setCanUnload(S_OK);
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ProbeLoaded());
}

TEST(Library, ALoadNotToBeFreedStaysUntilFreeLibrary) {
  std::wstring path = ProbePath();
  void* hModule = CoLoadLibrary(&path[0], FALSE);
  ASSERT_NE(hModule, nullptr) << dlerror();
  ProbeSymbol<void (*)(HRESULT)>(hModule, "ProbeSetCanUnloadNow")(S_OK);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ProbeLoaded());
  EXPECT_TRUE(FreeLibrary(hModule));
  EXPECT_FALSE(ProbeLoaded());
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(CoLoadLibrary(nullptr, TRUE), nullptr);
}

TEST(Library, AModuleHeldForAThreadGoesWhenTheThreadHasEnded) {
  std::wstring path = ProbePath();
  void* hModule = CoLoadLibrary(&path[0], TRUE);
  ASSERT_NE(hModule, nullptr) << dlerror();
  ProbeSymbol<void (*)(HRESULT)>(hModule, "ProbeSetCanUnloadNow")(S_OK);
  const void* pInside = ProbeSymbol<const void* (*)()>(hModule, "ProbeAddress")();
  bool loadedAfterFree = false;
  std::thread thread([&] {
    NativeFreeLibraryWhenThreadEnds(NativeHoldModuleOf(pInside));
    // COM lets go of its load; the thread's keeps the module.
    CoFreeUnusedLibraries();
    loadedAfterFree = ProbeLoaded();
  });
  thread.join();
  EXPECT_TRUE(loadedAfterFree);
  EXPECT_FALSE(ProbeLoaded()) << "the thread's load outlived the thread";
  // Nothing loaded holds a heap address: nothing to hold.
  const std::unique_ptr<int> p(new int(0));
  EXPECT_EQ(NativeHoldModuleOf(p.get()), nullptr);
}

}  // namespace

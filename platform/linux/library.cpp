#include "platform/linux/library.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/errors.h"

namespace {

typedef HRESULT (*PFN_CanUnloadNow)();

std::mutex& LoadsLock() {
  static std::mutex lock;
  return lock;
}
// One entry per load made with bAutoFree, under LoadsLock.
std::vector<void*>& AutoFreeLoads() {
  static std::vector<void*> loads;
  return loads;
}

// The modules a thread gives back as it ends.
struct CHeldModule {
  void* hModule;
  CHeldModule* pNext;
};

pthread_key_t g_ThreadEndKey;
pthread_once_t g_ThreadEndKeyOnce = PTHREAD_ONCE_INIT;

// A key's destructor runs in the thread's exit path in the C library, after
// the start routine and the thread's C++ thread-local destructors: no code of
// the modules given back here runs on this thread afterwards.
void FreeHeldModules(void* p) {
  for (CHeldModule* pHeld = static_cast<CHeldModule*>(p); pHeld != nullptr;) {
    CHeldModule* pNext = pHeld->pNext;
    dlclose(pHeld->hModule);
    delete pHeld;
    pHeld = pNext;
  }
}

void MakeThreadEndKey() { pthread_key_create(&g_ThreadEndKey, FreeHeldModules); }

}  // namespace

extern "C" HINSTANCE CoLoadLibrary(LPOLESTR lpszLibName, BOOL bAutoFree) {
  if (lpszLibName == nullptr) return nullptr;
  const size_t length = std::wcstombs(nullptr, lpszLibName, 0);
  if (length == static_cast<size_t>(-1)) return nullptr;
  std::string path(length, '\0');
  std::wcstombs(&path[0], lpszLibName, length + 1);
  void* hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (hModule != nullptr && bAutoFree) {
    std::lock_guard<std::mutex> lock(LoadsLock());
    AutoFreeLoads().push_back(hModule);
  }
  return hModule;
}

extern "C" void CoFreeUnusedLibraries() {
  std::lock_guard<std::mutex> lock(LoadsLock());
  std::vector<void*>& loads = AutoFreeLoads();
  for (auto it = loads.begin(); it != loads.end();) {
    const auto canUnloadNow = reinterpret_cast<PFN_CanUnloadNow>(dlsym(*it, "DllCanUnloadNow"));
    if (canUnloadNow != nullptr && canUnloadNow() == S_OK) {
      dlclose(*it);
      it = loads.erase(it);
    } else {
      ++it;
    }
  }
}

extern "C" BOOL FreeLibrary(HMODULE hModule) {
  return hModule != nullptr && dlclose(hModule) == 0;
}

extern "C" HMODULE NativeHoldModuleOf(const void* pAddress) {
  Dl_info info{};
  if (!dladdr(pAddress, &info) || info.dli_fname == nullptr) return nullptr;
  // A look, not a load: only a module that is loaded already is counted.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

extern "C" void NativeFreeLibraryWhenThreadEnds(HMODULE hModule) {
  if (hModule == nullptr) return;
  pthread_once(&g_ThreadEndKeyOnce, MakeThreadEndKey);
  auto* pHeld = new CHeldModule{hModule, static_cast<CHeldModule*>(pthread_getspecific(g_ThreadEndKey))};
  pthread_setspecific(g_ThreadEndKey, pHeld);
}

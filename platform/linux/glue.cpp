#include <dlfcn.h>

#include <cstdlib>

#include "baseclasses/platform_glue.h"

// Native threads need no COM apartment.
void PlatformEnterWorkerThread() {}
void PlatformLeaveWorkerThread() {}

HMODULE PlatformHoldModule() { return NativeHoldModuleOf(reinterpret_cast<const void*>(&PlatformHoldModule)); }
void PlatformReleaseModule(HMODULE hModule) { FreeLibrary(hModule); }
// Joined or not, the thread returns through module code (the thread
// object's own clean-up) after this: the load goes in the system library's
// thread exit path.
void PlatformEndWorkerThread(HMODULE hModule, bool) { NativeFreeLibraryWhenThreadEnds(hModule); }

// A shared object hears of no threads.
void PlatformModuleAttached(HINSTANCE) {}

DWORD PlatformGetModulePath(WCHAR* pPath, DWORD cchPath) {
  // The shared object (or program) that this function was linked into.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PlatformGetModulePath), &info) || !info.dli_fname) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const size_t length = std::mbstowcs(nullptr, info.dli_fname, 0);
  if (length == static_cast<size_t>(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (length + 1 > cchPath) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::mbstowcs(pPath, info.dli_fname, cchPath);
  return static_cast<DWORD>(length);
}

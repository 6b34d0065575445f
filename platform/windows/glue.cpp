#include "baseclasses/class_factory.h"
#include "baseclasses/platform_glue.h"

// Worker threads call into COM objects of the graph, which are free-threaded.
void PlatformEnterWorkerThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
void PlatformLeaveWorkerThread() { CoUninitialize(); }

HMODULE PlatformHoldModule() {
  HMODULE hModule = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&PlatformHoldModule), &hModule))
    return nullptr;
  return hModule;
}

void PlatformReleaseModule(HMODULE hModule) {
  if (hModule) FreeLibrary(hModule);
}

void PlatformEndWorkerThread(HMODULE hModule, bool bJoined) {
  if (!hModule) return;
  // The thread's way out through the C++ runtime is module code too (the
  // runtime is linked in), so a thread nobody waits for leaves from here:
  // the loader frees the module, if this was its last load, and the thread
  // ends in the system's code. The runtime's few bytes for the thread stay.
  if (!bJoined) FreeLibraryAndExitThread(hModule, 0);
  FreeLibrary(hModule);
}

// Nothing in the module needs to hear of threads coming and going.
void PlatformModuleAttached(HINSTANCE hInstance) { DisableThreadLibraryCalls(hInstance); }

DWORD PlatformGetModulePath(WCHAR* pPath, DWORD cchPath) {
  const DWORD length = GetModuleFileNameW(g_hInst, pPath, cchPath);
  // A full buffer means the path was cut short.
  if (length == cchPath) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return length;
}

#include "platform/base/class_factory.h"
#include "platform/base/platform_glue.h"

// Worker threads call into COM objects of the graph, which are free-threaded.
void PlatformEnterWorkerThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
void PlatformLeaveWorkerThread() { CoUninitialize(); }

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

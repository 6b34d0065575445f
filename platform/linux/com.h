// The COM services the code calls, for the native build: task memory, a
// process-wide class table behind CoCreateInstance, and GUID formatting.
// They live in the shared stand-in system library so that a host program and
// a dlopen'ed filter module share one class table, one registry and one
// memory allocator class, as processes on Windows share ole32 and quartz.
#pragma once

#include "platform/linux/interfaces.h"

extern "C" {
void* CoTaskMemAlloc(size_t cb);
void* CoTaskMemRealloc(void* pv, size_t cb);
void CoTaskMemFree(void* pv);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
HRESULT CoInitialize(void* pvReserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and returns 39 (characters
// with the terminator), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
}

// Native-only: what stands behind CoCreateInstance. A creator makes a new
// object of its class (outer unknown, interface, out pointer), as a class
// factory's CreateInstance does. Registering NULL removes the class.
typedef HRESULT (*NativeClassCreator)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
extern "C" {
void NativeRegisterClass(REFCLSID rclsid, NativeClassCreator creator);
// The classes that the system provides (CLSID_MemoryAllocator,
// CLSID_FilterMapper2) are registered from the start; this puts the table
// back to that.
void NativeResetClassTable();
}

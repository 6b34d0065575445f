// COM services of the native build: task memory, thread error codes, GUID
// text and the class table behind CoCreateInstance.
#include "platform/linux/com.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <vector>

#include "platform/linux/filter_mapper.h"
#include "platform/linux/guids.h"
#include "platform/linux/memory_allocator.h"

namespace {

struct ClassEntry {
  CLSID clsid;
  NativeClassCreator creator;
};

// What the system itself provides, as ole32 and quartz do on Windows.
// Pointers, so that the table is constant-initialised.
struct SystemClass {
  const CLSID* pclsid;
  NativeClassCreator creator;
};
const SystemClass kSystemClasses[] = {
    {&CLSID_MemoryAllocator, NativeCreateMemoryAllocator},
    {&CLSID_FilterMapper2, NativeCreateFilterMapper},
};

std::vector<ClassEntry> SystemEntries() {
  std::vector<ClassEntry> entries;
  for (const SystemClass& c : kSystemClasses) entries.push_back({*c.pclsid, c.creator});
  return entries;
}

struct ClassTable {
  std::mutex mutex;
  std::vector<ClassEntry> entries = SystemEntries();
};

// Built on first use so that static constructors elsewhere may already
// create objects.
ClassTable& Classes() {
  static ClassTable* table = new ClassTable;
  return *table;
}

thread_local DWORD t_dwLastError = 0;

}  // namespace

extern "C" {

void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }

void* CoTaskMemRealloc(void* pv, size_t cb) {
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

void CoTaskMemFree(void* pv) { std::free(pv); }

// No apartments here: every thread may call every object.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Every class here is an in-process server.
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  NativeClassCreator creator = nullptr;
  {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const ClassEntry& entry : table.entries)
      if (entry.clsid == rclsid) creator = entry.creator;
  }
  // Called unlocked: a creator may itself create objects.
  return creator ? creator(pUnkOuter, riid, ppv) : REGDB_E_CLASSNOTREG;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  const int kChars = 39;
  if (!lpsz || cchMax < kChars) return 0;
  const uint8_t* d = rguid.Data4;
  std::swprintf(lpsz, kChars, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(rguid.Data1), unsigned(rguid.Data2), unsigned(rguid.Data3), d[0], d[1],
                d[2], d[3], d[4], d[5], d[6], d[7]);
  return kChars;
}

DWORD GetLastError() { return t_dwLastError; }
void SetLastError(DWORD dwErrCode) { t_dwLastError = dwErrCode; }

void NativeRegisterClass(REFCLSID rclsid, NativeClassCreator creator) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->clsid == rclsid) {
      table.entries.erase(it);
      break;
    }
  }
  if (creator) table.entries.push_back({rclsid, creator});
}

void NativeResetClassTable() {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.entries = SystemEntries();
}

}  // extern "C"

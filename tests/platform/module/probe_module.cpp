// A module loaded at run time, as a filter module is by its host: what it
// does through the system services must be seen by the host.
#include "platform/platform.h"
#include "tests/support/references.h"

namespace {
HRESULT CreateFromModule(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  return CoCreateInstance(CLSID_MemoryAllocator, pUnkOuter, CLSCTX_INPROC_SERVER, riid, ppv);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT ProbeRun(REFCLSID clsid) {
  IFilterMapper2* pMapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper));
  if (FAILED(hr)) return hr;
  REGFILTER2 rf2 = {};
  rf2.dwVersion = 1;
  rf2.dwMerit = MERIT_NORMAL;
  hr = pMapper->RegisterFilter(clsid, L"Probe", nullptr, nullptr, nullptr, &rf2);
  DropReference(pMapper);
  if (FAILED(hr)) return hr;

  HKEY hKey = nullptr;
  LONG lr = RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &hKey, nullptr);
  if (lr != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lr);
  const WCHAR sz[] = L"from the module";
  lr = RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(sz), sizeof sz);
  RegCloseKey(hKey);
  if (lr != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lr);

  NativeRegisterClass(clsid, CreateFromModule);
  return S_OK;
}

// What DllCanUnloadNow answers: S_FALSE until the host says otherwise, as a
// module with objects alive.
namespace {
HRESULT g_hrCanUnloadNow = S_FALSE;
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_hrCanUnloadNow; }
extern "C" __attribute__((visibility("default"))) void ProbeSetCanUnloadNow(HRESULT hr) { g_hrCanUnloadNow = hr; }
// An address inside the module.
extern "C" __attribute__((visibility("default"))) const void* ProbeAddress() {
  return reinterpret_cast<const void*>(&DllCanUnloadNow);
}

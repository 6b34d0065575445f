#include <cwchar>
#include <memory>
#include <new>

#include "baseclasses/class_factory.h"
#include "baseclasses/com_ptr.h"
#include "baseclasses/platform_glue.h"
#include "baseclasses/reg_key.h"

namespace {

// The longest path the system hands out, terminator included.
constexpr DWORD kMaxModulePath = 32768;
// "CLSID\" and a class identifier in braces, with the terminator.
constexpr int kClsidKeyLength = 6 + 38 + 1;

HRESULT FromWin32(DWORD dwError) {
  // A failure that left no error code must not read as success.
  if (dwError == ERROR_SUCCESS) return E_FAIL;
  return HRESULT_FROM_WIN32(dwError);
}

HRESULT FromRegistry(LONG lResult) {
  return lResult == ERROR_SUCCESS ? S_OK : FromWin32(static_cast<DWORD>(lResult));
}

void ClsidKeyName(REFCLSID clsid, WCHAR (&szKey)[kClsidKeyLength]) {
  std::wcscpy(szKey, L"CLSID\\");
  StringFromGUID2(clsid, szKey + 6, kClsidKeyLength - 6);
}

LONG SetString(HKEY hKey, const WCHAR* pValueName, const WCHAR* pValue) {
  if (!pValue) pValue = L"";
  const DWORD cbData = static_cast<DWORD>((std::wcslen(pValue) + 1) * sizeof(WCHAR));
  return RegSetValueExW(hKey, pValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pValue),
                        cbData);
}

LONG CreateKey(HKEY hParent, const WCHAR* pName, HKEY* phKey) {
  return RegCreateKeyExW(hParent, pName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                         phKey, nullptr);
}

// "CLSID\{...}" = name, and its "InprocServer32" = path, with
// "ThreadingModel" = "Both".
HRESULT WriteServerKeys(const CFactoryTemplate& t, const WCHAR* pModulePath) {
  WCHAR szKey[kClsidKeyLength];
  ClsidKeyName(*t.m_ClsID, szKey);
  CRegKey hClass;
  LONG lResult = CreateKey(HKEY_CLASSES_ROOT, szKey, hClass.Put());
  if (lResult != ERROR_SUCCESS) return FromRegistry(lResult);
  lResult = SetString(hClass.Get(), nullptr, t.m_Name);
  if (lResult != ERROR_SUCCESS) return FromRegistry(lResult);
  CRegKey hServer;
  lResult = CreateKey(hClass.Get(), L"InprocServer32", hServer.Put());
  if (lResult != ERROR_SUCCESS) return FromRegistry(lResult);
  lResult = SetString(hServer.Get(), nullptr, pModulePath);
  if (lResult == ERROR_SUCCESS) lResult = SetString(hServer.Get(), L"ThreadingModel", L"Both");
  return FromRegistry(lResult);
}

HRESULT DeleteServerKeys(const CFactoryTemplate& t) {
  WCHAR szKey[kClsidKeyLength];
  ClsidKeyName(*t.m_ClsID, szKey);
  const LONG lResult = RegDeleteTreeW(HKEY_CLASSES_ROOT, szKey);
  return lResult == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(lResult);
}

// Not registered is as good as removed.
HRESULT IgnoreNotFound(HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

HRESULT RegisterFilters(IFilterMapper2* pMapper) {
  HRESULT hr = S_OK;
  for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
    const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
    if (!pSetup) continue;
    // Removing first keeps one registration when registering again; there
    // may be none to remove.
    pMapper->UnregisterFilter(nullptr, nullptr, *pSetup->clsID);
    REGFILTER2 rf2{};
    rf2.dwVersion = 1;
    rf2.dwMerit = pSetup->dwMerit;
    rf2.cPins = pSetup->nPins;
    rf2.rgPins = pSetup->lpPin;
    hr = IgnoreNotFound(
        pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, nullptr, nullptr, &rf2));
  }
  return hr;
}

HRESULT UnregisterFilters(IFilterMapper2* pMapper) {
  HRESULT hr = S_OK;
  for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
    const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
    if (pSetup) hr = IgnoreNotFound(pMapper->UnregisterFilter(nullptr, nullptr, *pSetup->clsID));
  }
  return hr;
}

// Runs work on the filter mapper with COM initialised for the call.
HRESULT WithFilterMapper(HRESULT (*work)(IFilterMapper2*)) {
  const HRESULT hrInit = CoInitialize(nullptr);
  CComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, mapper.PutVoid());
  if (SUCCEEDED(hr) && !mapper) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = work(mapper.Get());
  // S_FALSE (already initialised) needs its CoUninitialize too.
  if (SUCCEEDED(hrInit)) CoUninitialize();
  return hr;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
  std::unique_ptr<WCHAR[]> pModulePath(new (std::nothrow) WCHAR[kMaxModulePath]);
  if (!pModulePath) return E_OUTOFMEMORY;
  if (PlatformGetModulePath(pModulePath.get(), kMaxModulePath) == 0) return FromWin32(GetLastError());

  if (bRegister) {
    // The COM keys stay written when the mapper step fails: nothing is
    // rolled back.
    for (int i = 0; i < g_cTemplates; ++i) {
      const HRESULT hr = WriteServerKeys(g_Templates[i], pModulePath.get());
      if (FAILED(hr)) return hr;
    }
    return WithFilterMapper(RegisterFilters);
  }

  // The keys go only once the mapper has forgotten the filters, so a failed
  // unregistration leaves the module loadable.
  const HRESULT hr = WithFilterMapper(UnregisterFilters);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < g_cTemplates; ++i) {
    const HRESULT hrDelete = DeleteServerKeys(g_Templates[i]);
    if (FAILED(hrDelete)) return hrDelete;
  }
  return S_OK;
}

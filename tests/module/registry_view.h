// Reading back what registration wrote under HKEY_CLASSES_ROOT.
#pragma once

#include <string>

#include "platform/platform.h"

// "CLSID\{...}", as registration names a class's key.
inline std::wstring ClassKey(REFCLSID clsid) {
  WCHAR sz[39] = {};
  StringFromGUID2(clsid, sz, 39);
  return std::wstring(L"CLSID\\") + sz;
}

inline bool KeyExists(const std::wstring& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return false;
  RegCloseKey(hKey);
  return true;
}

// The REG_SZ value (NULL name: the default value) of a key, with its size in
// bytes as stored; false when the key or the value is missing or not a
// string.
inline bool ReadString(const std::wstring& strKey, const WCHAR* pValueName, std::wstring* pValue,
                       DWORD* pcbStored = nullptr) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return false;
  WCHAR sz[4096] = {};
  DWORD dwType = REG_NONE;
  DWORD cb = sizeof(sz) - sizeof(WCHAR);
  const LONG lResult =
      RegQueryValueExW(hKey, pValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || dwType != REG_SZ) return false;
  *pValue = sz;
  if (pcbStored) *pcbStored = cb;
  return true;
}

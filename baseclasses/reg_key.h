// An open registry key that the code owns, closed when the holder goes.
#pragma once

#include "platform/platform.h"

class CRegKey {
 public:
  CRegKey() = default;
  ~CRegKey() {
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
  }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  HKEY Get() const { return m_hKey; }
  // For the out-parameter of RegCreateKeyEx and its kin; the holder must be
  // empty.
  HKEY* Put() { return &m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

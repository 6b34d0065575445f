// zarvent.ax loaded straight from its file, so that the filter is created
// without a registration.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>

#include "baseclasses/com_ptr.h"

// {D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}, the filter's class.
extern const CLSID kClsidZarvent;

class FilterModule {
 public:
  FilterModule() = default;
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // Loads the module and finds its exports; a failure code when either fails.
  HRESULT Load(const std::wstring& path);
  HRESULT CreateFilter(CComPtr<IBaseFilter>* pFilter);

 private:
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

  HMODULE m_hModule = nullptr;
  GetClassObjectFn m_pGetClassObject = nullptr;
};

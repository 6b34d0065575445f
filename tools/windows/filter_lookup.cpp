#include "tools/windows/filter_lookup.h"

#include <cstdio>
#include <string>

namespace {

std::wstring ModuleBesideProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  std::wstring dir(path, n);
  const size_t slash = dir.find_last_of(L"\\/");
  dir.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return dir + L"zarvent.ax";
}

}  // namespace

HRESULT CreateZarventFilter(FilterModule* pModule, CComPtr<IBaseFilter>* pFilter) {
  const std::wstring beside = ModuleBesideProgram();
  if (!beside.empty() && GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
    HRESULT hr = pModule->Load(beside);
    if (SUCCEEDED(hr)) hr = pModule->CreateFilter(pFilter);
    if (FAILED(hr)) std::fprintf(stderr, "zarvent: zarvent.ax beside the program failed (0x%08lX)\n",
                                 (unsigned long)hr);
    return hr;
  }
  const HRESULT hr = CoCreateInstance(kClsidZarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      pFilter->PutVoid());
  if (FAILED(hr))
    std::fprintf(stderr, "zarvent: no zarvent.ax beside the program and no registered filter (0x%08lX)\n",
                 (unsigned long)hr);
  return hr;
}

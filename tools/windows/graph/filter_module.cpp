/*
 * Makes the filter through the module's own DllGetClassObject, with no registry lookup: Load must
 * succeed first, then CreateFilter gets the class factory and has it build the object.
 */
#include "tools/windows/graph/filter_module.h"

const CLSID kClsidZarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};

// Release every filter made here before this runs: their code lives in the module, which may be
// unmapped now.
FilterModule::~FilterModule() {
  if (m_hModule) FreeLibrary(m_hModule);
}

HRESULT FilterModule::Load(const std::wstring& path) {
  m_hModule = LoadLibraryW(path.c_str());
  if (!m_hModule) return HRESULT_FROM_WIN32(GetLastError());
  m_pGetClassObject = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
  // A COM server exports both.
  if (!m_pGetClassObject || !GetProcAddress(m_hModule, "DllCanUnloadNow"))
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return S_OK;
}

HRESULT FilterModule::CreateFilter(CComPtr<IBaseFilter>* pFilter) {
  if (!m_pGetClassObject) return E_UNEXPECTED;
  CComPtr<IClassFactory> factory;
  HRESULT hr = m_pGetClassObject(kClsidZarvent, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, IID_IBaseFilter, pFilter->PutVoid());
}

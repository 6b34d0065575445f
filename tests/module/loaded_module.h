// A filter module loaded with dlopen and reached only through its exports,
// as a COM host reaches it.
#pragma once

#include <dlfcn.h>

#include <string>

#include "platform/platform.h"

// Loads a module when constructed and keeps its four exports as function pointers. These stay null
// if the load or a lookup fails, so test IsComplete before calling through them or through
// Factory. Symbol finds further exports by name, and Factory asks DllGetClassObject for a class
// factory that the caller must release. Let go of everything obtained from the module before the
// destructor closes it.
class CLoadedModule {
 public:
  typedef HRESULT (*PFN_GetClassObject)(REFCLSID, REFIID, void**);
  typedef HRESULT (*PFN_NoArguments)();

  explicit CLoadedModule(const char* pPath) : m_strPath(pPath) {
    // RTLD_NOW makes an undefined function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
    m_hModule = dlopen(pPath, RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule) return;
    GetClassObject = Symbol<PFN_GetClassObject>("DllGetClassObject");
    CanUnloadNow = Symbol<PFN_NoArguments>("DllCanUnloadNow");
    RegisterServer = Symbol<PFN_NoArguments>("DllRegisterServer");
    UnregisterServer = Symbol<PFN_NoArguments>("DllUnregisterServer");
  }
  ~CLoadedModule() {
    if (m_hModule) dlclose(m_hModule);
  }
  CLoadedModule(const CLoadedModule&) = delete;
  CLoadedModule& operator=(const CLoadedModule&) = delete;

  // Loaded, with all four exports.
  bool IsComplete() const {
    return m_hModule && GetClassObject && CanUnloadNow && RegisterServer && UnregisterServer;
  }
  const std::string& Path() const { return m_strPath; }

  template <class F>
  F Symbol(const char* pName) const {
    return m_hModule ? reinterpret_cast<F>(dlsym(m_hModule, pName)) : nullptr;
  }

  // A class factory for clsid, or NULL.
  IClassFactory* Factory(REFCLSID clsid) const {
    void* pv = nullptr;
    if (FAILED(GetClassObject(clsid, IID_IClassFactory, &pv))) return nullptr;
    return static_cast<IClassFactory*>(pv);
  }

  PFN_GetClassObject GetClassObject = nullptr;
  PFN_NoArguments CanUnloadNow = nullptr;
  PFN_NoArguments RegisterServer = nullptr;
  PFN_NoArguments UnregisterServer = nullptr;

 private:
  std::string m_strPath;
  void* m_hModule = nullptr;
};

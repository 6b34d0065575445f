#include "baseclasses/class_factory.h"
#include "baseclasses/platform_glue.h"

#include <new>

std::atomic<LONG> CClassFactory::m_cLocked{0};

// A class factory is a module object: a live one keeps the module loaded.
CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(L"Class factory"), m_pTemplate(pTemplate) {}

void* CClassFactory::Find(REFIID riid) {
  if (riid == IID_IUnknown || riid == IID_IClassFactory) return static_cast<IClassFactory*>(this);
  return nullptr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                        void** pv) {
  if (!pv) return E_POINTER;
  *pv = nullptr;
  // An aggregated object is only ever reached through its inner IUnknown.
  if (pUnkOuter && riid != IID_IUnknown) return E_NOINTERFACE;

  HRESULT hr = S_OK;
  CUnknown* pObject = m_pTemplate->CreateInstance(pUnkOuter, &hr);
  if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pObject;
    return hr;
  }
  // The object starts with no references: the one taken here keeps it alive
  // through the query, and releasing it destroys the object when the query
  // failed.
  pObject->NonDelegatingAddRef();
  hr = pObject->NonDelegatingQueryInterface(riid, pv);
  pObject->NonDelegatingRelease();
  return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ++m_cLocked;
  } else {
    --m_cLocked;
  }
  return S_OK;
}

HRESULT BaseDllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
  if (!pv) return E_POINTER;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].IsClassID(rClsID)) continue;
    auto* pFactory = WithCreatorReference(new (std::nothrow) CClassFactory(&g_Templates[i]));
    if (!pFactory) {
      *pv = nullptr;
      return E_OUTOFMEMORY;
    }
    *pv = static_cast<IClassFactory*>(pFactory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT BaseDllCanUnloadNow() {
  // A class factory is a module object too, so a live factory keeps the
  // module loaded.
  return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK;
}

BOOL BaseDllEntryPoint(HINSTANCE hInstance, DWORD dwReason) {
  if (dwReason != DLL_PROCESS_ATTACH && dwReason != DLL_PROCESS_DETACH) return TRUE;
  const BOOL bLoading = dwReason == DLL_PROCESS_ATTACH;
  if (bLoading) {
    PlatformModuleAttached(hInstance);
    g_hInst = hInstance;
  }
  for (int i = 0; i < g_cTemplates; ++i) {
    if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(bLoading, g_Templates[i].m_ClsID);
  }
  return TRUE;
}

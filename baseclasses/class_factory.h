// What a filter module declares to the base classes (its factory templates
// and setup records) and the class factory they serve it through.
#pragma once

#include <atomic>

#include "baseclasses/com_object.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

typedef CUnknown* (CALLBACK* LPFNNewCOMObject)(IUnknown* pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
  CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module handle recorded by the entry point (NULL on native).
extern HINSTANCE g_hInst;

class CClassFactory final : public CComObject<IClassFactory>, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** pv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

  static bool IsLocked() { return m_cLocked > 0; }

 private:
  void* Find(REFIID riid) override;

  const CFactoryTemplate* const m_pTemplate;
  static std::atomic<LONG> m_cLocked;
};

// The class-object exports of a module built on the base classes; the module
// exports them under the plain names DllGetClassObject and DllCanUnloadNow.
HRESULT BaseDllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
HRESULT BaseDllCanUnloadNow();
// The module entry point's work: on attach, records hInstance and calls each
// template's m_lpfnInit with TRUE; on detach with FALSE. Always TRUE.
BOOL BaseDllEntryPoint(HINSTANCE hInstance, DWORD dwReason);

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#endif

// Registers (TRUE) or unregisters (FALSE) every template's COM server keys
// under HKEY_CLASSES_ROOT and its filter with the filter mapper.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

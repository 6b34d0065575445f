// A module built on the base classes with test objects in place of the
// filter, so the class factory, the exports and registration can be driven
// through every path, failures of the creation function included. Its
// extra exports steer and report on it.
#include <new>
#include <vector>

#include "baseclasses/class_factory.h"
#include "baseclasses/module_export.h"
#include "tests/module/fixture_ids.h"

namespace {

FixtureCreation g_Creation = FIXTURE_CREATE_OBJECT;
HRESULT g_hrCreation = S_OK;
IUnknown* g_pLastOuter = nullptr;
LONG g_cCreated = 0;
LONG g_cDestroyed = 0;
std::vector<FixtureInitCall> g_InitCalls;

class CFixtureObject : public CUnknown, public IPersist {
 public:
  explicit CFixtureObject(IUnknown* pOuter) : CUnknown(L"Fixture object", pOuter) {}
  ~CFixtureObject() override { ++g_cDestroyed; }

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override {
    if (!pClsID) return E_POINTER;
    *pClsID = CLSID_FixtureObject;
    return S_OK;
  }

  static CUnknown* CALLBACK CreateInstance(IUnknown* pOuter, HRESULT* phr) {
    g_pLastOuter = pOuter;
    ++g_cCreated;
    if (g_Creation != FIXTURE_CREATE_OBJECT) *phr = g_hrCreation;
    if (g_Creation == FIXTURE_CREATE_NOTHING) return nullptr;
    return new (std::nothrow) CFixtureObject(pOuter);
  }
};

void CALLBACK RecordInit(BOOL bLoading, const CLSID* pClsid) {
  g_InitCalls.push_back({bLoading, *pClsid});
}

const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio}};
const AMOVIESETUP_PIN kPins[] = {{nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kTypes}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_FixtureObject, L"Fixture filter", 0x00200000, 1, kPins};

}  // namespace

// The second class has no setup record: it gets COM keys but no mapper entry.
CFactoryTemplate g_Templates[] = {
    {L"Fixture object", &CLSID_FixtureObject, CFixtureObject::CreateInstance, RecordInit, &kSetup},
    {L"Fixture helper", &CLSID_FixtureHelper, CFixtureObject::CreateInstance, RecordInit, nullptr},
};
int g_cTemplates = 2;

// The four exports and the entry point are the shipped module's own
// (module/exports.cpp), serving g_Templates above.
MODULE_ENTRY_POINT DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID);

// Steering and inspection.
MODULE_EXPORT_API FixtureSetCreation(FixtureCreation creation, HRESULT hr) {
  g_Creation = creation;
  g_hrCreation = hr;
  g_pLastOuter = nullptr;
  g_cCreated = 0;
  g_cDestroyed = 0;
  return S_OK;
}
MODULE_EXPORT_API FixtureCreationReport(IUnknown** ppLastOuter, LONG* pcCreated,
                                        LONG* pcDestroyed) {
  *ppLastOuter = g_pLastOuter;
  *pcCreated = g_cCreated;
  *pcDestroyed = g_cDestroyed;
  return S_OK;
}
MODULE_EXPORT_API FixtureEntryPoint(HINSTANCE hInstance, DWORD dwReason, HINSTANCE* phRecorded) {
  g_InitCalls.clear();
  const HRESULT hr = DllMain(hInstance, dwReason, nullptr) == TRUE ? S_OK : S_FALSE;
  *phRecorded = g_hInst;
  return hr;
}
MODULE_EXPORT_API FixtureInitCalls(FixtureInitCall* pCalls, LONG cMax, LONG* pcCalls) {
  *pcCalls = static_cast<LONG>(g_InitCalls.size());
  for (LONG i = 0; i < cMax && i < *pcCalls; ++i) pCalls[i] = g_InitCalls[i];
  return S_OK;
}

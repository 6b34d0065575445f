/*
 * Counts references and answers IID_IUnknown for the base classes' COM objects, alone or
 * aggregated. Interface calls go to the controlling IUnknown; the non-delegating methods here keep
 * the object's own count, which starts at 0, so the creator has to add the first reference.
 */
#include "platform/base/unknown.h"

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(const WCHAR*) { ++m_cObjects; }

CBaseObject::~CBaseObject() { --m_cObjects; }

LONG CBaseObject::ObjectsActive() { return m_cObjects.load(); }

CUnknown::CUnknown(const WCHAR* pName, IUnknown* pUnk)
    : CBaseObject(pName), m_InnerUnknown(this), m_pUnknown(pUnk ? pUnk : &m_InnerUnknown) {}

CUnknown::CUnknown(const WCHAR* pName, IUnknown* pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() = default;

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) return GetInterface(NonDelegatingUnknown(), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  const LONG remaining = --m_cRef;
  if (remaining == 0) {
    // Guard against a re-entrant Release from the destructor.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(remaining);
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  // Counted through pUnk itself, so an interface of an aggregated object adds its reference to the
  // outer object.
  pUnk->AddRef();
  return S_OK;
}

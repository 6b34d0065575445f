// Reference counting and interface lookup shared by every COM object of the
// base classes, with aggregation through a controlling IUnknown.
#pragma once

#include <atomic>

#include "platform/platform.h"

// The IUnknown of an object that answers for itself, whatever outer object
// aggregates it.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Counts the module's live objects, so that DllCanUnloadNow can tell when
// nothing the module handed out is alive any more.
class CBaseObject {
 public:
  explicit CBaseObject(const WCHAR* pName);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  static LONG ObjectsActive();

 private:
  static std::atomic<LONG> m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // pUnk is the controlling IUnknown, or NULL when the object is not
  // aggregated (it then controls itself).
  CUnknown(const WCHAR* pName, IUnknown* pUnk);
  CUnknown(const WCHAR* pName, IUnknown* pUnk, HRESULT* phr);
  ~CUnknown() override;

  // Where the IUnknown methods of the object's interfaces go.
  IUnknown* GetOwner() const { return m_pUnknown; }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  // A real IUnknown forwarding to the non-delegating methods: handing out
  // this object, rather than a cast INonDelegatingUnknown, keeps every call
  // on an object of the type it was made for.
  class CInnerUnknown : public IUnknown {
   public:
    explicit CInnerUnknown(CUnknown* pOuter) : m_pObject(pOuter) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_pObject->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_pObject->NonDelegatingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_pObject->NonDelegatingRelease(); }

   private:
    CUnknown* m_pObject;
  };

  CInnerUnknown m_InnerUnknown;
  IUnknown* const m_pUnknown;

 protected:
  // The object's own IUnknown (the answer to IID_IUnknown).
  IUnknown* NonDelegatingUnknown() { return &m_InnerUnknown; }
};

// Stores pUnk in *ppv with a reference added; S_OK.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

// The IUnknown methods of an interface implemented by a CUnknown-derived
// class: they go to the controlling IUnknown.
#define DECLARE_IUNKNOWN                                                            \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {     \
    return GetOwner()->QueryInterface(riid, ppv);                                   \
  }                                                                                 \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }       \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

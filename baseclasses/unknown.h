// Reference counting and interface lookup for every COM object of the
// project, with aggregation through a controlling IUnknown. CRefCounted is
// the one place that counts references and deletes an object at its last
// Release: CUnknown (the base classes' objects, counted as module objects)
// and CComObject (com_object.h, plain objects that are never aggregated)
// both derive from it. It has no state outside the object, so the native
// system library can use it as well as the module.
//
// Aggregation: an object made with a controlling IUnknown (pUnk) sends the
// IUnknown methods of all its interfaces there (DECLARE_IUNKNOWN), and only
// its own IUnknown, from NonDelegatingQueryInterface(IID_IUnknown), counts
// on the object itself. An outer object may ask an aggregated one for
// IID_IUnknown only; the class factory refuses any other interface.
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

// Stores pUnk in *ppv with a reference added; S_OK.
inline HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}

class CRefCounted : public INonDelegatingUnknown {
 public:
  // pUnk is the controlling IUnknown, or NULL when the object is not
  // aggregated (it then controls itself).
  explicit CRefCounted(IUnknown* pUnk)
      : m_InnerUnknown(this), m_pUnknown(pUnk ? pUnk : &m_InnerUnknown) {}
  virtual ~CRefCounted() = default;
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;

  // Where the IUnknown methods of the object's interfaces go.
  IUnknown* GetOwner() const { return m_pUnknown; }

  // IID_IUnknown: the object's own IUnknown; E_POINTER for a NULL ppv, else
  // E_NOINTERFACE. Derived objects answer their interfaces first.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) return GetInterface(NonDelegatingUnknown(), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override { return static_cast<ULONG>(++m_cRef); }
  // At the last reference, OnFinalRelease.
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override {
    const LONG remaining = --m_cRef;
    if (remaining != 0) return static_cast<ULONG>(remaining);
    OnFinalRelease();
    return 0;
  }

 protected:
  // What the last Release does: deletes the object by default. An object
  // that is recycled instead (a sample going back to its allocator)
  // overrides it. Called with the count at 0, on the releasing thread.
  virtual void OnFinalRelease() {
    // Guard against a re-entrant Release from the destructor.
    m_cRef = 1;
    delete this;
  }

  // The object's own IUnknown (the answer to IID_IUnknown).
  IUnknown* NonDelegatingUnknown() { return &m_InnerUnknown; }

  // Every object starts with no reference; its creator takes the first as
  // any holder does (WithCreatorReference, or a QueryInterface).
  std::atomic<LONG> m_cRef{0};

 private:
  // A real IUnknown forwarding to the non-delegating methods: handing out
  // this object, rather than a cast INonDelegatingUnknown, keeps every call
  // on an object of the type it was made for.
  class CInnerUnknown : public IUnknown {
   public:
    explicit CInnerUnknown(CRefCounted* pOuter) : m_pObject(pOuter) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_pObject->NonDelegatingQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_pObject->NonDelegatingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_pObject->NonDelegatingRelease(); }

   private:
    CRefCounted* m_pObject;
  };

  CInnerUnknown m_InnerUnknown;
  IUnknown* const m_pUnknown;
};

// A new object with its creator's reference, the first it has: counted on
// the object itself, not through a derived AddRef that a double records.
// NULL passes through.
template <class T>
T* WithCreatorReference(T* p) {
  if (p != nullptr) p->NonDelegatingAddRef();
  return p;
}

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

// A COM object of the base classes: reference counted, aggregatable, and
// counted as a module object from construction to destruction.
class CUnknown : public CRefCounted, public CBaseObject {
 public:
  CUnknown(const WCHAR* pName, IUnknown* pUnk) : CRefCounted(pUnk), CBaseObject(pName) {}
  CUnknown(const WCHAR* pName, IUnknown* pUnk, HRESULT*) : CUnknown(pName, pUnk) {}
  ~CUnknown() override = default;
};

// The IUnknown methods of an interface implemented by a CRefCounted-derived
// class, or by a part of such an object that names it with a GetOwner() of
// its own: they go to the controlling IUnknown.
#define DECLARE_IUNKNOWN                                                            \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {     \
    return GetOwner()->QueryInterface(riid, ppv);                                   \
  }                                                                                 \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }       \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

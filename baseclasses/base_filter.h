// A filter's IBaseFilter: state changes that reach the pins, pin
// enumeration, the graph it belongs to and its clock.
#pragma once

#include <atomic>

#include "baseclasses/com_ptr.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/task_mem.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CBasePin;
struct AMOVIESETUP_FILTER;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // pLock is the filter lock: every operation here that locks takes it.
  CBaseFilter(const WCHAR* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid);
  CBaseFilter(const WCHAR* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid,
              HRESULT* phr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup, and
  // IID_IUnknown; E_POINTER for a NULL ppv, else E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override;

  // IMediaFilter
  // The state as it stands, without the filter lock: a downstream filter
  // asks it from inside a delivery while a Stop holds that lock and waits
  // for the delivery to return.
  HRESULT STDMETHODCALLTYPE GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
  // Stop: when not stopped, Inactive on each connected pin (first failure
  // kept), then Stopped. Pause: when stopped, Active on each connected pin in
  // index order, first failure returned with the state unchanged; then
  // Paused. Run: records tStart; when stopped calls Pause() through the
  // interface first; unless running, Run(tStart) on each connected pin; then
  // Running.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  // Compares Id with each pin's QueryId.
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  // The name given at JoinFilterGraph and the graph, AddRef'd; under
  // m_InfoLock alone, for the same reason as GetState.
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
  // Remembers the graph (not AddRef'd: the graph owns the filter) and a copy
  // of the name, under m_InfoLock.
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;  // E_NOTIMPL

  // IAMovieSetup: S_FALSE and nothing done when GetSetupData gives NULL.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  // From Register and Unregister: what to register with the filter mapper;
  // NULL (the base) registers nothing, and both give S_FALSE.
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }
  // From the state changes and FindPin (under the filter lock) and from pin
  // enumerators (under theirs): the number of pins, and pin n (0 first) with
  // no reference added, or NULL when it cannot be made. A filter that makes
  // its pins on demand makes them here.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Enumerators compare it with what they saw, to report
  // VFW_E_ENUM_OUT_OF_SYNC once the set of pins changed.
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { ++m_PinVersion; }

  bool IsActive();
  bool IsStopped();
  CCritSec* pStateLock() { return m_pLock; }
  // Not AddRef'd: for a caller that knows the graph stays (its own
  // connection, made by the graph).
  IFilterGraph* GetFilterGraph() EXCLUDES(m_InfoLock);

 protected:
  // Changed only under the filter lock; read without it by GetState.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  CComPtr<IReferenceClock> m_pClock;
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  // Leaf: what JoinFilterGraph writes and QueryFilterInfo reads. Held
  // across nothing but the graph's AddRef, which calls nothing back.
  CCritSec m_InfoLock;
  CTaskMem<WCHAR> m_pName GUARDED_BY(m_InfoLock);  // from JoinFilterGraph
  IFilterGraph* m_pGraph GUARDED_BY(m_InfoLock) = nullptr;
  LONG m_PinVersion = 1;
};

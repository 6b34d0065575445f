// A pin's IPin: the connection protocol, media-type negotiation and
// enumeration, flushing and segment notifications, and IQualityControl.
// Reference counts go to the owning filter, which lives as long as any of
// its pins is referenced. A pin of no filter (pFilter NULL: a sink at the
// end of a chain of our own) counts its own, and is always stopped.
#pragma once

#include "baseclasses/com_ptr.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/media_type.h"
#include "baseclasses/task_mem.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  // pLock is the pin lock taken by Connect, ReceiveConnection, Disconnect,
  // ConnectionMediaType.
  CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
           LPCWSTR pName, PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  // IID_IPin, IID_IQualityControl, IID_IUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Both go to the owning filter; a pin of no filter counts on itself.
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // IPin
  // VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED; with a full media type only
  // that type is tried; otherwise the peer's types, then our own.
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  // CheckConnect, CheckMediaType, SetMediaType, CompleteConnect for the one
  // type offered; BreakConnect on failure.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  // VFW_E_NOT_STOPPED; S_FALSE when not connected; else BreakConnect and the
  // peer released.
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  // The filter is AddRef'd in pInfo->pFilter (NULL for a pin of no filter).
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  // The pin name, as a CoTaskMemAlloc'ed copy.
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
  // CheckMediaType; failures become S_FALSE.
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  // Enumerates GetMediaType(0, 1, ...) until it answers other than S_OK.
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;  // S_OK
  HRESULT STDMETHODCALLTYPE BeginFlush() override = 0;
  HRESULT STDMETHODCALLTYPE EndFlush() override = 0;
  // Records the segment; S_OK.
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                       double dRate) override;

  // IQualityControl
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;  // E_NOTIMPL
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

  // Hooks of the connection protocol, in the order a connection calls them,
  // each under the pin lock with the filter stopped and no peer recorded
  // until CompleteConnect. A failing step ends the attempt with BreakConnect.
  //
  // First step, per peer: a failure refuses the peer (its code returned).
  // The base refuses a peer of our own direction (VFW_E_INVALID_DIRECTION).
  virtual HRESULT CheckConnect(IPin* pPin);
  // Per type tried, and from QueryAccept (without the pin lock): only S_OK
  // accepts; S_FALSE, E_FAIL and E_INVALIDARG refuse as
  // VFW_E_TYPE_NOT_ACCEPTED, any other failure as itself.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // The accepted type, before the peer's ReceiveConnection; the base keeps a
  // copy (E_OUTOFMEMORY when it cannot).
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // Last step, with the peer recorded: a failure disconnects it again. S_OK
  // in the base.
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Undoes whatever CheckConnect to CompleteConnect set up: after a failed
  // step, and from Disconnect, where a failure keeps the connection as it
  // is. S_OK in the base.
  virtual HRESULT BreakConnect();

  // The type this pin proposes at iPosition (0 first), for its enumerators
  // (under the enumerator's lock; within Connect's second pass also under
  // the pin lock): S_OK gives one, any other answer ends the list
  // (VFW_S_NO_MORE_ITEMS past the end). E_UNEXPECTED in the base: no types
  // of its own.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // Enumerators compare it with what they saw, to report
  // VFW_E_ENUM_OUT_OF_SYNC once the types changed.
  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
  void IncrementTypeVersion() { ++m_TypeVersion; }

  // Called by the filter under its state lock, on connected pins only: Active
  // as it leaves Stopped (a failure leaves the filter stopped), Inactive as
  // it stops (every pin is told; the first failure is returned), Run as it
  // runs with the start time. S_OK in the base.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME tStart);

  bool IsConnected() const { return m_Connected.Get() != nullptr; }
  IPin* GetConnected() const { return m_Connected.Get(); }
  bool IsStopped() const;
  LPCWSTR Name() const { return m_pName.Get(); }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  // One connection attempt with a full type: the steps of Connect for the
  // connecting side, the peer's ReceiveConnection included.
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);

  CTaskMem<WCHAR> m_pName;  // a copy
  CComPtr<IPin> m_Connected;
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  CBaseFilter* m_pFilter;
  LONG m_TypeVersion = 1;
  CMediaType m_mt;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = 0;
  double m_dRate = 1.0;
};

// IMediaSeeking for a pin that serves seeks itself, in media time only. The
// values are guarded by the lock given at construction; the Change...
// notifications are called without it.
#pragma once

#include "baseclasses/critical_section.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown {
 public:
  DECLARE_IUNKNOWN
  // IID_IMediaSeeking, then as CUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) override;
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) override;
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) override;
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) override;
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) override;
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) override;
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) override;
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) override;
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                              LONGLONG Source, const GUID* pSourceFormat) override;
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                         DWORD dwStopFlags) override;
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  HRESULT STDMETHODCALLTYPE SetRate(double dRate) override;
  HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) override;
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) override;

 protected:
  // pUnk is where the IUnknown methods of IMediaSeeking go: the object that
  // offers it (a pin), so that queries on it answer as that object does.
  CSourceSeeking(const WCHAR* pName, IUnknown* pUnk, HRESULT* phr, CCritSec* pLock);
  ~CSourceSeeking() override;

  // Called after SetPositions or SetRate stored the new values, without the
  // lock, on the caller's thread: ChangeStop before ChangeStart when both
  // moved. The result goes back to the caller (SetPositions returns the last
  // one called). SetPositions refuses, with nothing stored, the modifiers it
  // does not carry out (Segment, NoFlush on a start) and takes SeekToKeyFrame
  // and ReturnTime; SetRate refuses a rate that is not above 0 and keeps the
  // one it had.
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  REFERENCE_TIME m_rtDuration GUARDED_BY(m_pLock);
  REFERENCE_TIME m_rtStart GUARDED_BY(m_pLock);
  REFERENCE_TIME m_rtStop GUARDED_BY(m_pLock);
  double m_dRateSeeking GUARDED_BY(m_pLock);
  DWORD m_dwSeekingCaps;
  CCritSec* m_pLock;
};

// An IMediaSample over a buffer of chosen capacity that records what is set
// on it, and can fail GetPointer or hand out NULL on demand.
#pragma once

#include <atomic>
#include <vector>

#include "baseclasses/com_object.h"
#include "platform/platform.h"

// A reference-counted sample that a test creates through Create, passes on as IMediaSample, and
// then reads through the plain accessors. These return the stored members directly, without the
// HRESULT checks of the interface getters.
class CMediaSampleDouble : public CComObject<IMediaSample> {
 public:
  // One reference for the caller.
  static CMediaSampleDouble* Create(LONG capacity);

  // Stays in force for later GetPointer calls, through ClearProperties too, until a success code
  // is set here. A failure code takes precedence over GiveNullPointer.
  void FailGetPointer(HRESULT hr) { m_hrPointer = hr; }
  void GiveNullPointer(bool null) { m_bNullPointer = null; }
  // Forget every property set so far (the buffer keeps its bytes).
  void ClearProperties();

  // What was set.
  std::vector<BYTE>& Buffer() { return m_Buffer; }
  const BYTE* Data() const { return m_Buffer.data(); }
  LONG ActualLength() const { return m_lActual; }
  bool TimeSet() const { return m_bTimeSet; }
  bool MediaTimeSet() const { return m_bMediaTimeSet; }
  // Meaningful only while TimeSet() is true: SetTime with a null start clears the flag but leaves
  // the old start in place.
  REFERENCE_TIME Start() const { return m_rtStart; }
  REFERENCE_TIME Stop() const { return m_rtStop; }
  LONGLONG MediaStart() const { return m_llMediaStart; }
  LONGLONG MediaStop() const { return m_llMediaStop; }
  BOOL Discontinuity() const { return m_bDiscontinuity; }
  BOOL SyncPoint() const { return m_bSyncPoint; }
  BOOL Preroll() const { return m_bPreroll; }
  // Counts calls, not changes: setting the same value twice adds two, and a rejected
  // SetActualDataLength adds one. SetMediaType is not counted.
  int SetterCalls() const { return m_cSetterCalls; }

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL b) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL b) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG lLen) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL b) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

 private:
  void* Find(REFIID riid) override;
  explicit CMediaSampleDouble(LONG capacity);
  // Private, as the constructor is, so that the object lives on the heap and ends through its
  // reference count.
  virtual ~CMediaSampleDouble() = default;

  // Sized once by the constructor; GetSize reports this size and SetActualDataLength uses it as
  // the upper limit.
  std::vector<BYTE> m_Buffer;
  HRESULT m_hrPointer = S_OK;
  bool m_bNullPointer = false;
  LONG m_lActual = 0;
  bool m_bTimeSet = false;
  bool m_bMediaTimeSet = false;
  REFERENCE_TIME m_rtStart = 0, m_rtStop = 0;
  LONGLONG m_llMediaStart = 0, m_llMediaStop = 0;
  BOOL m_bDiscontinuity = FALSE, m_bSyncPoint = FALSE, m_bPreroll = FALSE;
  int m_cSetterCalls = 0;
};

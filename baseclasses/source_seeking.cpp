#include "baseclasses/source_seeking.h"

#include <cstdint>

namespace {

// Positions arrive from the graph unchecked; relative and incremental moves
// wrap around in two's complement rather than overflow.
REFERENCE_TIME AddWrapping(REFERENCE_TIME a, REFERENCE_TIME b) {
  return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// NULL stands for the current format, which is always media time.
bool IsMediaTime(const GUID* pFormat) {
  return pFormat == nullptr || *pFormat == TIME_FORMAT_MEDIA_TIME;
}

constexpr REFERENCE_TIME kUnknownEnd = 0x3FFFFFFFFFFFFFFF;

}  // namespace

CSourceSeeking::CSourceSeeking(const WCHAR* pName, IUnknown* pUnk, HRESULT*, CCritSec* pLock)
    : CUnknown(pName, pUnk),
      m_rtDuration(kUnknownEnd),
      m_rtStart(0),
      m_rtStop(kUnknownEnd),
      m_dRateSeeking(1.0),
      m_dwSeekingCaps(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                      AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                      AM_SEEKING_CanGetDuration),
      m_pLock(pLock) {}

CSourceSeeking::~CSourceSeeking() = default;

HRESULT STDMETHODCALLTYPE CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pCapabilities = m_dwSeekingCaps;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  CAutoLock lock(m_pLock);
  return (*pCapabilities & ~m_dwSeekingCaps) ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetTimeFormat(GUID* pFormat) {
  return QueryPreferredFormat(pFormat);
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) {
  return IsFormatSupported(pFormat);
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pDuration = m_rtDuration;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pStop = m_rtStop;
  return S_OK;
}

// The current position is the renderer's business, not the source's.
HRESULT STDMETHODCALLTYPE CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget,
                                                            const GUID* pTargetFormat,
                                                            LONGLONG Source,
                                                            const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  if (!IsMediaTime(pTargetFormat) || !IsMediaTime(pSourceFormat)) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}

namespace {

// The modifiers carried out beside a positioning mode: every frame is a key
// frame, so a seek to one is a seek; ReturnTime writes the times back. A
// change of the stop alone never flushes, so NoFlush holds there. The rest
// (Segment, NoFlush on a start, bits of no meaning) would be ignored, and is
// refused instead.
constexpr DWORD kStartModifiers = AM_SEEKING_SeekToKeyFrame | AM_SEEKING_ReturnTime;
constexpr DWORD kStopModifiers = kStartModifiers | AM_SEEKING_NoFlush;

// One side's flags: positioning bits of 0 leave that side unchanged,
// whatever modifiers come with them (a graph passes ReturnTime so).
HRESULT CheckSeekFlags(DWORD dwFlags, const LONGLONG* pPosition, DWORD dwModifiers,
                       bool bIncrementalAllowed) {
  const DWORD dwMode = dwFlags & AM_SEEKING_PositioningBitsMask;
  if (dwMode == AM_SEEKING_NoPositioning) return S_OK;
  if (pPosition == nullptr) return E_POINTER;
  if (dwMode == AM_SEEKING_IncrementalPositioning && !bIncrementalAllowed) return E_INVALIDARG;
  if (dwFlags & ~(AM_SEEKING_PositioningBitsMask | dwModifiers)) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                       LONGLONG* pStop, DWORD dwStopFlags) {
  const DWORD dwStartMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD dwStopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;

  HRESULT hr = CheckSeekFlags(dwStopFlags, pStop, kStopModifiers, true);
  if (hr == S_OK) hr = CheckSeekFlags(dwCurrentFlags, pCurrent, kStartModifiers, false);
  if (hr != S_OK) return hr;

  {
    CAutoLock lock(m_pLock);
    if (dwStartMode == AM_SEEKING_AbsolutePositioning) m_rtStart = *pCurrent;
    if (dwStartMode == AM_SEEKING_RelativePositioning) m_rtStart = AddWrapping(m_rtStart, *pCurrent);

    if (dwStopMode == AM_SEEKING_AbsolutePositioning) m_rtStop = *pStop;
    if (dwStopMode == AM_SEEKING_RelativePositioning) m_rtStop = AddWrapping(m_rtStop, *pStop);
    if (dwStopMode == AM_SEEKING_IncrementalPositioning) m_rtStop = AddWrapping(m_rtStart, *pStop);
  }

  // Outside the lock: ChangeStart may wait for a streaming thread.
  hr = S_OK;
  if (dwStopMode != AM_SEEKING_NoPositioning) hr = ChangeStop();
  if (dwStartMode != AM_SEEKING_NoPositioning) hr = ChangeStart();

  // Media time is the only format, so the times go back as they stand.
  CAutoLock lock(m_pLock);
  if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent != nullptr) *pCurrent = m_rtStart;
  if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop != nullptr) *pStop = m_rtStop;
  return hr;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  // The seeking lock guards the values only and is never held across a wait,
  // so even a downstream filter asking from inside Receive cannot block on it.
  CAutoLock lock(m_pLock);
  if (pCurrent) *pCurrent = m_rtStart;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) {
    CAutoLock lock(m_pLock);
    *pLatest = m_rtDuration;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::SetRate(double dRate) {
  // Only forward play: a rate of 0 would stop time, a negative one play
  // backwards. NaN is refused with them.
  if (!(dRate > 0.0)) return E_INVALIDARG;
  {
    CAutoLock lock(m_pLock);
    m_dRateSeeking = dRate;
  }
  return ChangeRate();
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pdRate = m_dRateSeeking;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CSourceSeeking::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}

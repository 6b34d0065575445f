// The helpers that copy and free AM_MEDIA_TYPE records in task memory
// (CoTaskMemAlloc), with the reference a type holds on its pUnk. Inline, so
// that the native system library's samples copy types the same way as the
// base classes do.
#pragma once

#include <cstring>

#include "baseclasses/com_ptr.h"
#include "platform/platform.h"

// Frees the format block and drops pUnk; the record itself stays.
inline void FreeMediaType(AM_MEDIA_TYPE& mt) {
  CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  CComPtr<IUnknown>().Attach(mt.pUnk);  // the type's reference, dropped here
  mt.pUnk = nullptr;
}

// Frees the record too (one from CreateMediaType or an enumerator).
inline void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

// A deep copy into *pmtTarget; E_OUTOFMEMORY with no format block when the
// block cannot be had.
inline HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
  if (!pmtTarget || !pmtSource) return E_POINTER;
  if (pmtTarget == pmtSource) return S_OK;
  *pmtTarget = *pmtSource;
  pmtTarget->pbFormat = nullptr;
  pmtTarget->cbFormat = 0;
  pmtTarget->pUnk = nullptr;
  if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
    pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
    if (!pmtTarget->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    pmtTarget->cbFormat = pmtSource->cbFormat;
  }
  pmtTarget->pUnk = CComPtr<IUnknown>(pmtSource->pUnk).Detach();
  return S_OK;
}

// A new record in task memory: a copy of pSrc, or empty; NULL without memory.
inline AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  *pmt = AM_MEDIA_TYPE{};
  if (pSrc && FAILED(CopyMediaType(pmt, pSrc))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

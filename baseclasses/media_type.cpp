#include "baseclasses/media_type.h"

#include <cstring>
#include <cwchar>

#include "baseclasses/com_ptr.h"

CMediaType::CMediaType() : AM_MEDIA_TYPE{} { InitMediaType(); }

CMediaType::CMediaType(const GUID* pMajorType) : CMediaType() { majortype = *pMajorType; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : CMediaType() {
  const HRESULT hr = Set(mt);
  if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  return *this = static_cast<const AM_MEDIA_TYPE&>(mt);
}

bool CMediaType::operator==(const CMediaType& mt) const {
  return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype &&
         cbFormat == mt.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

bool CMediaType::operator!=(const CMediaType& mt) const { return !(*this == mt); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  if (&mt == this) return S_OK;
  FreeMediaType(*this);
  const HRESULT hr = CopyMediaType(this, &mt);
  // A half copy would look like a type without format: leave a clean one.
  if (FAILED(hr)) InitMediaType();
  return hr;
}

bool CMediaType::IsValid() const { return majortype != GUID_NULL; }

void CMediaType::SetType(const GUID* pType) { majortype = *pType; }
void CMediaType::SetSubtype(const GUID* pType) { subtype = *pType; }
void CMediaType::SetFormatType(const GUID* pType) { formattype = *pType; }

void CMediaType::SetSampleSize(ULONG sz) {
  if (sz == 0) {
    SetVariableSize();
    return;
  }
  bFixedSizeSamples = TRUE;
  lSampleSize = sz;
}

void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }


bool CMediaType::SetFormat(const BYTE* pFormat, ULONG cb) {
  if (cb == 0) {
    ResetFormatBuffer();
    return true;
  }
  BYTE* pBlock = AllocFormatBuffer(cb);
  if (!pBlock) return false;
  std::memcpy(pBlock, pFormat, cb);
  return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (pbFormat && cbFormat == length) return pbFormat;
  BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!pNew) return nullptr;  // the old block stays
  CoTaskMemFree(pbFormat);
  pbFormat = pNew;
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (pbFormat && cbFormat == length) return pbFormat;
  BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!pNew) return nullptr;
  if (pbFormat) std::memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
  CoTaskMemFree(pbFormat);
  pbFormat = pNew;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

void CMediaType::InitMediaType() {
  FreeMediaType(*this);
  static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

bool CMediaType::MatchesPartial(const CMediaType* pPartial) const {
  if (pPartial->majortype != GUID_NULL && pPartial->majortype != majortype) return false;
  if (pPartial->subtype != GUID_NULL && pPartial->subtype != subtype) return false;
  if (pPartial->formattype != GUID_NULL) {
    if (pPartial->formattype != formattype) return false;
  }
  if (pPartial->cbFormat != 0) {
    if (pPartial->cbFormat != cbFormat) return false;
    if (std::memcmp(pPartial->pbFormat, pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn) {
  if (!ppszReturn) return E_POINTER;
  *ppszReturn = nullptr;
  if (!psz) return E_POINTER;
  const size_t cb = (std::wcslen(psz) + 1) * sizeof(WCHAR);
  *ppszReturn = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
  if (!*ppszReturn) return E_OUTOFMEMORY;
  std::memcpy(*ppszReturn, psz, cb);
  return S_OK;
}

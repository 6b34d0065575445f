// A media type that owns its format block, and the helpers that copy and
// free AM_MEDIA_TYPE records allocated with CoTaskMemAlloc.
#pragma once

#include "baseclasses/am_media_type.h"
#include "platform/platform.h"

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* pMajorType);
  CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(const CMediaType& mt);
  bool operator==(const CMediaType& mt) const;
  bool operator!=(const CMediaType& mt) const;

  // Copies mt into this type, format block included; E_OUTOFMEMORY when the
  // block cannot be copied.
  HRESULT Set(const AM_MEDIA_TYPE& mt);
  bool IsValid() const;  // the major type is set

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* pType);
  void SetSubtype(const GUID* pType);
  void SetFormatType(const GUID* pType);

  bool IsFixedSize() const { return bFixedSizeSamples; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG sz);
  void SetVariableSize();

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Copies cb bytes as the format block; false when out of memory.
  bool SetFormat(const BYTE* pFormat, ULONG cb);
  // A format block of at least length bytes (contents kept where they fit);
  // NULL when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();

  void InitMediaType();
  // TRUE when every part set in pPartial (a GUID other than GUID_NULL, or a
  // format block) equals this type's.
  bool MatchesPartial(const CMediaType* pPartial) const;
  // TRUE when the major type, the subtype or the format type is GUID_NULL:
  // such a type only narrows a connection down, it cannot be the connection
  // type itself.
  bool IsPartiallySpecified() const;
};

// A caller-owned copy of psz, allocated with CoTaskMemAlloc.
HRESULT AMGetWideString(LPCWSTR psz, LPWSTR* ppszReturn);

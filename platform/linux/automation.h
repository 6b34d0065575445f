// Automation for the native build: BSTR strings and IDispatch, as far as
// the filter's IAMMediaContent needs them, with the SDK's names, method
// order and signatures. A BSTR is what the SDK makes it: the characters
// with a terminating zero, preceded by their byte count in 32 bits.
#pragma once

#include "platform/linux/interfaces.h"
#include "platform/linux/types.h"

typedef OLECHAR* BSTR;
typedef DWORD LCID;
typedef LONG DISPID;

// Reached only through pointers here: the filter answers E_NOTIMPL for
// everything that would fill them.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

extern "C" {
// NULL when out of memory, or for SysAllocString(NULL).
BSTR SysAllocString(const OLECHAR* psz);
// len characters from pch (uninitialised when pch is NULL), then a zero.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
void SysFreeString(BSTR bstr);
// Characters, not counting the terminator; 0 for NULL.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);
}

extern "C" const GUID IID_IDispatch;
extern "C" const GUID IID_IAMMediaContent;

struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

struct IAMMediaContent : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_AuthorName(BSTR* pbstrAuthorName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Title(BSTR* pbstrTitle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Rating(BSTR* pbstrRating) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pbstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Copyright(BSTR* pbstrCopyright) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseURL(BSTR* pbstrBaseURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LogoURL(BSTR* pbstrLogoURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LogoIconURL(BSTR* pbstrLogoURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WatermarkURL(BSTR* pbstrWatermarkURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MoreInfoURL(BSTR* pbstrMoreInfoURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MoreInfoText(BSTR* pbstrMoreInfoText) = 0;
};

// The filter's IAMMediaContent: what a player shows of the file it plays
// (title, author, copyright, description), from the tags read when the
// input connected. Only the filter answers it; its pins do not.
//
// The items are set on the connecting thread and dropped when the input
// disconnects, while players may ask from any thread: m_TagLock, a leaf
// lock held only while an item is copied or replaced, keeps them apart.
#pragma once

#include "parser/tag_set.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"

class CMediaContent final : public IAMMediaContent {
 public:
  // pOwner: the filter's controlling IUnknown, which counts the references
  // and answers QueryInterface.
  explicit CMediaContent(IUnknown* pOwner) : m_pOwner(pOwner) {}
  CMediaContent(const CMediaContent&) = delete;
  CMediaContent& operator=(const CMediaContent&) = delete;

  void SetTags(CTagSet tags) EXCLUDES(m_TagLock);
  void ClearTags() EXCLUDES(m_TagLock);

  // A part of the filter, not an object of its own: its IUnknown methods go
  // to the filter's, as an aggregated object's go to its owner's.
  IUnknown* GetOwner() const { return m_pOwner; }
  DECLARE_IUNKNOWN

  // No type information: 0, and E_NOTIMPL for the rest of IDispatch.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override;

  // Each answer is a new BSTR that the caller frees; VFW_E_NOT_FOUND when
  // the file has no such item (and for the items tags do not hold),
  // E_POINTER for a NULL out pointer.
  HRESULT STDMETHODCALLTYPE get_AuthorName(BSTR* pbstrAuthorName) override;
  HRESULT STDMETHODCALLTYPE get_Title(BSTR* pbstrTitle) override;
  HRESULT STDMETHODCALLTYPE get_Rating(BSTR* pbstrRating) override;
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* pbstrDescription) override;
  HRESULT STDMETHODCALLTYPE get_Copyright(BSTR* pbstrCopyright) override;
  HRESULT STDMETHODCALLTYPE get_BaseURL(BSTR* pbstrBaseURL) override;
  HRESULT STDMETHODCALLTYPE get_LogoURL(BSTR* pbstrLogoURL) override;
  HRESULT STDMETHODCALLTYPE get_LogoIconURL(BSTR* pbstrLogoURL) override;
  HRESULT STDMETHODCALLTYPE get_WatermarkURL(BSTR* pbstrWatermarkURL) override;
  HRESULT STDMETHODCALLTYPE get_MoreInfoURL(BSTR* pbstrMoreInfoURL) override;
  HRESULT STDMETHODCALLTYPE get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) override;
  HRESULT STDMETHODCALLTYPE get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) override;
  HRESULT STDMETHODCALLTYPE get_MoreInfoText(BSTR* pbstrMoreInfoText) override;

 private:
  HRESULT Answer(TagItem item, BSTR* pbstr) EXCLUDES(m_TagLock);
  static HRESULT NotFound(BSTR* pbstr);

  IUnknown* const m_pOwner;
  // A leaf lock in the filter's lock order (filter/parser_filter_base.h).
  CCritSec m_TagLock;
  CTagSet m_Tags GUARDED_BY(m_TagLock);
};

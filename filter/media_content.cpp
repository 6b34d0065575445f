#include "filter/media_content.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace {

// UTF-8 (valid: the tag reader makes it) to the platform's wide
// characters: UTF-16 where WCHAR has 16 bits, code points where it has 32.
std::basic_string<OLECHAR> WideText(const std::string& text) {
  std::basic_string<OLECHAR> wide;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which holds only for valid UTF-8: a stray continuation
    // byte such as 0x85 would count as the start of a pair.
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // The second bound keeps a sequence cut off at the end of the text from reading past it.
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // Beyond the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits
    // give 0xD83D and lower ten 0xDE00.
    if (sizeof(OLECHAR) == 2 && cp >= 0x10000) {
      wide.push_back(OLECHAR(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(OLECHAR(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(OLECHAR(cp));
    }
  }
  return wide;
}

}  // namespace

void CMediaContent::SetTags(CTagSet tags) {
  CAutoLock lock(&m_TagLock);
  m_Tags = std::move(tags);
}

void CMediaContent::ClearTags() {
  CAutoLock lock(&m_TagLock);
  m_Tags.Clear();
}

HRESULT CMediaContent::Answer(TagItem item, BSTR* pbstr) {
  if (pbstr == nullptr) return E_POINTER;
  *pbstr = nullptr;
  // Declared outside the lock's scope, so the BSTR is allocated from this copy after the lock is
  // released.
  std::basic_string<OLECHAR> wide;
  try {
    CAutoLock lock(&m_TagLock);
    if (!m_Tags.Has(item)) return VFW_E_NOT_FOUND;
    wide = WideText(m_Tags.Get(item));
  } catch (const std::bad_alloc&) {
    // An exception must not cross the COM boundary, so running out of memory while copying or
    // widening becomes a result code.
    return E_OUTOFMEMORY;
  }
  *pbstr = SysAllocStringLen(wide.data(), UINT(wide.size()));
  return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaContent::NotFound(BSTR* pbstr) {
  if (pbstr == nullptr) return E_POINTER;
  *pbstr = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CMediaContent::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaContent::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CMediaContent::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CMediaContent::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                                UINT*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CMediaContent::get_AuthorName(BSTR* p) { return Answer(TagItem::kArtist, p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_Title(BSTR* p) { return Answer(TagItem::kTitle, p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_Rating(BSTR* p) { return NotFound(p); }
// The description is the tags' comment item.
HRESULT STDMETHODCALLTYPE CMediaContent::get_Description(BSTR* p) { return Answer(TagItem::kComment, p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_Copyright(BSTR* p) { return Answer(TagItem::kCopyright, p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_BaseURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_LogoURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_LogoIconURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_WatermarkURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_MoreInfoURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_MoreInfoBannerImage(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_MoreInfoBannerURL(BSTR* p) { return NotFound(p); }
HRESULT STDMETHODCALLTYPE CMediaContent::get_MoreInfoText(BSTR* p) { return NotFound(p); }

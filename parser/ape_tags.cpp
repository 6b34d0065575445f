// APEv2 items, as mp3gain and foobar2000 write them at the end of a file:
// each item is its value's size and flags (4 bytes each, little-endian),
// a key of printable ASCII ended by a zero byte, and the value. Items are
// read one after another through the items' span, every size checked
// against what is left of it.
#include <cstring>
#include <string>
#include <vector>

#include "parser/byte_order.h"
#include "parser/id3_tags.h"
#include "parser/id3_text.h"

namespace {

constexpr LONG kItemHeaderBytes = 8;
constexpr LONG kMaxKeyBytes = 255;
// The items of a tag looked at; a tag claiming more is read this far.
constexpr LONG kMaxItems = 1024;


bool SameKey(const std::string& key, const char* name) {
  if (key.size() != std::strlen(name)) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    char n = name[i];
    if (n >= 'a' && n <= 'z') n = char(n - 'a' + 'A');
    if (c != n) return false;
  }
  return true;
}

// The item a key names; false for keys not read.
bool ItemOfKey(const std::string& key, TagItem* pItem) {
  static const struct {
    const char* key;
    TagItem item;
  } kKeys[] = {{"Title", TagItem::kTitle}, {"Artist", TagItem::kArtist}, {"Album", TagItem::kAlbum},
               {"Year", TagItem::kYear},   {"Track", TagItem::kTrack},   {"Genre", TagItem::kGenre},
               {"Comment", TagItem::kComment}};
  for (const auto& k : kKeys) {
    if (SameKey(key, k.key)) {
      *pItem = k.item;
      return true;
    }
  }
  return false;
}

// The items' bytes through a window: an item's header and key are read
// with those of the items around it and a value that is not wanted is
// stepped over, so each refill moves the window on by nearly its size and
// the items are read about once.
class CItemBytes {
 public:
  CItemBytes(CTagByteSource* pSource, LONGLONG llEnd) : m_pSource(pSource), m_llEnd(llEnd) {}

  // Up to n bytes at llPosition (fewer at the items' end); 0 when unreadable.
  LONG Peek(LONGLONG llPosition, LONG n, const BYTE** ppBytes) {
    if (m_llEnd - llPosition < n) n = LONG(m_llEnd - llPosition > 0 ? m_llEnd - llPosition : 0);
    if (n == 0) return 0;
    if (llPosition < m_llStart || llPosition + n > m_llStart + m_lFilled) {
      const LONGLONG left = m_llEnd - llPosition;
      const LONG size = LONG(left < LONGLONG(sizeof m_Window) ? left : LONGLONG(sizeof m_Window));
      m_lFilled = 0;
      if (size <= 0 || m_pSource->Read(llPosition, size, m_Window) != S_OK) return 0;
      m_llStart = llPosition;
      m_lFilled = size;
    }
    *ppBytes = m_Window + (llPosition - m_llStart);
    const LONG held = LONG(m_llStart + m_lFilled - llPosition);
    return held < n ? held : n;
  }

 private:
  CTagByteSource* m_pSource;
  LONGLONG m_llEnd;
  LONGLONG m_llStart = 0;
  LONG m_lFilled = 0;
  BYTE m_Window[4096];
};

// The key at llPosition, up to its zero byte; false when none ends within
// the longest key.
bool ReadKey(CItemBytes* pBytes, LONGLONG llPosition, std::string* pKey) {
  const BYTE* bytes = nullptr;
  const LONG n = pBytes->Peek(llPosition, kMaxKeyBytes + 1, &bytes);
  const BYTE* zero = n > 0 ? static_cast<const BYTE*>(std::memchr(bytes, 0, size_t(n))) : nullptr;
  if (zero == nullptr) return false;
  pKey->assign(reinterpret_cast<const char*>(bytes), size_t(zero - bytes));
  for (char c : *pKey)
    if (c < 0x20 || c > 0x7E) return false;
  return !pKey->empty();
}

}  // namespace

void ReadApeTag(CTagByteSource* pSource, const TrailingTags& tags, CTagSet* pTags) {
  if (tags.llApeItems < 0) return;
  const LONGLONG end = tags.llApeFooter;
  LONGLONG at = tags.llApeItems;
  CTagSet ape;
  CItemBytes items(pSource, end);
  const LONG count = tags.cApeItems < kMaxItems ? tags.cApeItems : kMaxItems;
  for (LONG i = 0; i < count && end - at >= kItemHeaderBytes; ++i) {
    const BYTE* header = nullptr;
    if (items.Peek(at, kItemHeaderBytes, &header) != kItemHeaderBytes) break;
    const LONGLONG size = LONGLONG(LittleEndian32(header));
    const ULONG flags = LittleEndian32(header + 4);
    std::string key;
    if (!ReadKey(&items, at + kItemHeaderBytes, &key)) break;
    const LONGLONG value = at + kItemHeaderBytes + LONGLONG(key.size()) + 1;
    if (size > end - value) break;  // a value past the items: the rest cannot be trusted
    at = value + size;
    TagItem item;
    // Bits 1-2 give the value's kind: 0 is UTF-8 text.
    if (((flags >> 1) & 3) != 0 || !ItemOfKey(key, &item) || ape.Has(item)) continue;
    if (size > LONGLONG(CTagSet::kMaxItemBytes)) continue;
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (size > 0 && pSource->Read(value, LONG(size), bytes.data()) != S_OK) break;
    // Several values are separated by zero bytes, as in ID3v2.4 text.
    std::vector<std::string> values;
    DecodeId3Text(3, bytes.data(), bytes.size(), &values);
    ape.Set(item, JoinTagValues(values));
  }
  pTags->FillFrom(ape);
}

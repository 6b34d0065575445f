// The tag reader on arbitrary bytes: it reads only inside the file, never
// more than a few passes over it whatever sizes the tags claim, keeps no
// item over the limit, gives valid UTF-8 for every item it keeps, and
// reads the same through a reader's read-ahead window as straight from
// the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "parser/id3_tags.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/memory_source.h"

namespace {

class CCheckedBytes : public CTagByteSource {
 public:
  CCheckedBytes(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {}
  HRESULT Read(LONGLONG pos, LONG length, BYTE* pBuffer) override {
    FUZZ_CHECK(pos >= 0 && length > 0 && LONGLONG(m_Size) - pos >= length,
               "read of %ld bytes at %lld in a file of %zu", long(length), (long long)pos, m_Size);
    m_llRead += length;
    std::memcpy(pBuffer, m_pData + pos, size_t(length));
    return S_OK;
  }
  LONGLONG m_llRead = 0;

 private:
  const uint8_t* m_pData;
  size_t m_Size;
};

bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCheckedBytes bytes(data, size);
  CTagSet direct;
  FUZZ_CHECK(ReadFileTags(&bytes, LONGLONG(size), &direct) == S_OK, "the tags of a readable file failed");
  // A picture or a lying size is skipped, not read: a few passes at most
  // (the frame bytes, the size checks of 2.4, the ID3v1 block).
  FUZZ_CHECK(bytes.m_llRead <= 3 * LONGLONG(size) + 16384, "%lld bytes read of %zu", (long long)bytes.m_llRead,
             size);
  for (int i = 0; i < kTagItemCount; ++i) {
    const std::string& item = direct.Get(TagItem(i));
    FUZZ_CHECK(item.size() <= CTagSet::kMaxItemBytes, "item %s of %zu bytes", TagItemName(TagItem(i)), item.size());
    FUZZ_CHECK(ValidUtf8(item), "item %s is no UTF-8", TagItemName(TagItem(i)));
  }

  CComPtr<CMemorySource> pSource;
  pSource.Attach(CMemorySource::Create(std::vector<BYTE>(data, data + size)));
  pSource->RecordReads(false);
  CComPtr<IAsyncReader> reader;
  FUZZ_CHECK(SUCCEEDED(pSource.As(IID_IAsyncReader, &reader)), "no reader");
  CTagSet windowed;
  FUZZ_CHECK(ReadStreamTags(reader.Get(), &windowed) == S_OK, "the tags through a reader failed");
  for (int i = 0; i < kTagItemCount; ++i)
    FUZZ_CHECK(windowed.Get(TagItem(i)) == direct.Get(TagItem(i)), "item %s differs through the reader",
               TagItemName(TagItem(i)));
  return 0;
}

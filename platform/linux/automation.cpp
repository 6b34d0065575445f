/*
 * Implements BSTR strings on malloc: one block holds a 32-bit byte count, the characters and a
 * terminating zero, and the BSTR points at the characters. Lengths are read from the count, so
 * text with embedded zeros keeps its full length.
 */
#include "platform/linux/automation.h"

#include <cstdlib>
#include <cstring>

const GUID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IAMMediaContent = {0xfa2aa8f4, 0x8b62, 0x11d0, {0xa5, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

namespace {

// The byte count sits in the 32 bits before the characters; the block
// starts there.
uint32_t* Prefix(BSTR bstr) { return reinterpret_cast<uint32_t*>(bstr) - 1; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) {
  const size_t bytes = size_t(len) * sizeof(OLECHAR);
  // A larger count would not leave the prefix and terminator room within 32 bits.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  // The characters follow the 32-bit prefix, aligned as OLECHAR needs.
  static_assert(alignof(OLECHAR) <= alignof(uint32_t), "the characters' alignment");
  void* block = std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR));
  if (block == nullptr) return nullptr;
  uint32_t* prefix = static_cast<uint32_t*>(block);
  *prefix = uint32_t(bytes);
  BSTR text = reinterpret_cast<BSTR>(prefix + 1);
  if (pch != nullptr) std::memcpy(text, pch, bytes);
  text[len] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  UINT len = 0;
  while (psz[len] != 0) ++len;
  return SysAllocStringLen(psz, len);
}

void SysFreeString(BSTR bstr) {
  // malloc returned the address of the prefix, so that is what free must get, not the BSTR.
  if (bstr != nullptr) std::free(Prefix(bstr));
}

UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *Prefix(bstr); }

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

/*
 * Lays out ID3v2, ID3v1 and APEv2 tags byte by byte. The text helpers make frame bodies, which
 * TagBuilder appends to m_Body in call order, already in the frame layout of its version. Flags
 * and claimed size are only remembered, and Build applies them, so they may be set before or after
 * the frames. Nothing is validated: a wrong size or ID is written as given.
 */
#include "tests/support/id3_tags.h"

#include <algorithm>
#include <cstring>

namespace id3 {

Bytes Latin1(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Utf8(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Utf16(const std::u16string& text, bool bigEndian, bool byteOrderMark) {
  Bytes out;
  auto put = [&](char16_t unit) {
    if (bigEndian) {
      out.push_back(BYTE(unit >> 8));
      out.push_back(BYTE(unit & 0xFF));
    } else {
      out.push_back(BYTE(unit & 0xFF));
      out.push_back(BYTE(unit >> 8));
    }
  };
  if (byteOrderMark) put(0xFEFF);
  for (char16_t unit : text) put(unit);
  return out;
}

Bytes TextBody(BYTE encoding, const Bytes& text) { return Concat({Bytes{encoding}, text}); }

Bytes Terminator(BYTE encoding) { return encoding == 1 || encoding == 2 ? Bytes{0, 0} : Bytes{0}; }

// Description and text must already be in the given encoding, each with its own byte order mark if
// it needs one. Exactly three bytes of language are read.
Bytes CommentBody(BYTE encoding, const char* language, const Bytes& description, const Bytes& text) {
  return Concat({Bytes{encoding}, Bytes(language, language + 3), description, Terminator(encoding), text});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Seven bits go in each byte, so no byte reaches 0x80: 257 becomes 00 00 02 01. Bits above the
// 28th are dropped.
Bytes Syncsafe(uint32_t v) {
  return {BYTE(v >> 21 & 0x7F), BYTE(v >> 14 & 0x7F), BYTE(v >> 7 & 0x7F), BYTE(v & 0x7F)};
}

namespace {
Bytes BigEndian(uint32_t v, int count) {
  Bytes out;
  for (int i = count - 1; i >= 0; --i) out.push_back(BYTE(v >> (8 * i)));
  return out;
}
}  // namespace

TagBuilder& TagBuilder::Frame(const char* id, const Bytes& body, uint16_t flags, bool plainSize) {
  WriteFrame(id, body, uint32_t(body.size()), flags, plainSize);
  return *this;
}

TagBuilder& TagBuilder::FrameClaiming(const char* id, const Bytes& body, uint32_t claimed) {
  WriteFrame(id, body, claimed, 0, false);
  return *this;
}

// The header is 6 bytes in 2.2 (ID 3, size 3, no flags) and 10 in 2.3 and 2.4 (ID 4, size 4, flags
// 2). A size of 200 is 00 00 00 C8 in 2.3 but syncsafe 00 00 01 48 in 2.4, unless plainSize is
// set. The size is independent of the bytes appended.
void TagBuilder::WriteFrame(const char* id, const Bytes& body, uint32_t size, uint16_t flags, bool plainSize) {
  const size_t idLength = m_iMajor == 2 ? 3 : 4;
  m_Body.insert(m_Body.end(), id, id + idLength);
  const Bytes sizeBytes = m_iMajor == 2                 ? BigEndian(size, 3)
                          : m_iMajor == 3 || plainSize ? BigEndian(size, 4)
                                                       : Syncsafe(size);
  m_Body.insert(m_Body.end(), sizeBytes.begin(), sizeBytes.end());
  if (m_iMajor > 2) m_Body.insert(m_Body.end(), {BYTE(flags >> 8), BYTE(flags & 0xFF)});
  m_Body.insert(m_Body.end(), body.begin(), body.end());
}

TagBuilder& TagBuilder::Raw(const Bytes& bytes) {
  m_Body.insert(m_Body.end(), bytes.begin(), bytes.end());
  return *this;
}

TagBuilder& TagBuilder::Padding(size_t count) { return Raw(Bytes(count, 0)); }

TagBuilder& TagBuilder::Flags(BYTE flags) {
  m_Flags = flags;
  return *this;
}

TagBuilder& TagBuilder::ClaimSize(uint32_t size) {
  m_bClaimed = true;
  m_ClaimedSize = size;
  return *this;
}

Bytes Unsynchronise(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    // FF E0 becomes FF 00 E0, while FF 41 stays. A final FF gets its zero too, as it could form a
    // sync with whatever follows.
    if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] == 0 || in[i + 1] >= 0xE0)) out.push_back(0);
  }
  return out;
}

Bytes TagBuilder::Build() const {
  Bytes body;
  if (m_Flags & 0x40) {
    // The smallest extended header of each version: 2.3 size (6, without
    // itself), flags, padding size; 2.4 size (6, with itself), one flag
    // byte, no flags.
    body = m_iMajor == 3 ? Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0} : Bytes{0, 0, 0, 6, 1, 0};
  }
  body.insert(body.end(), m_Body.begin(), m_Body.end());
  // Runs after the extended header is in place, so that is covered too. A 2.4 body goes out as it
  // was given, even with the flag set.
  if ((m_Flags & 0x80) && m_iMajor < 4) body = Unsynchronise(body);
  // Taken after unsynchronising, so inserted zeros count, as do padding and the extended header.
  // The 10-byte tag header and the footer do not.
  const uint32_t size = m_bClaimed ? m_ClaimedSize : uint32_t(body.size());
  Bytes tag = Concat({Latin1("ID3"), Bytes{BYTE(m_iMajor), 0, m_Flags}, Syncsafe(size), body});
  if (m_iMajor == 4 && (m_Flags & 0x10)) tag = Concat({tag, Latin1("3DI"), Bytes{4, 0, m_Flags}, Syncsafe(size)});
  return tag;
}

Bytes Id3v1(const Id3v1Fields& f) {
  Bytes block(128, 0);
  std::memcpy(block.data(), "TAG", 3);
  auto put = [&](size_t at, const std::string& text, size_t width) {
    std::memcpy(block.data() + at, text.data(), std::min(text.size(), width));
  };
  put(3, f.title, 30);
  put(33, f.artist, 30);
  put(63, f.album, 30);
  put(93, f.year, 4);
  // With a track the comment ends at byte 124, leaving 125 zero and 126 for the number; that zero
  // is what marks ID3v1.1.
  put(97, f.comment, f.track > 0 ? 28 : 30);
  if (f.track > 0) block[126] = BYTE(f.track);
  block[127] = BYTE(f.genre);
  return block;
}

namespace {

void PutLe32(Bytes* pOut, uint32_t v) {
  for (int i = 0; i < 4; ++i) pOut->push_back(BYTE(v >> (8 * i)));
}

// "APETAGEX", version 2000, size (items and footer), count, flags, 8 zero bytes.
Bytes ApeHeaderOrFooter(uint32_t size, uint32_t count, uint32_t flags) {
  Bytes out = Latin1("APETAGEX");
  PutLe32(&out, 2000);
  PutLe32(&out, size);
  PutLe32(&out, count);
  PutLe32(&out, flags);
  out.resize(out.size() + 8, 0);
  return out;
}

}  // namespace

Bytes ApeV2Tag(const std::vector<ApeItem>& items, bool bHeader) {
  Bytes body;
  for (const ApeItem& item : items) {
    PutLe32(&body, uint32_t(item.value.size()));
    PutLe32(&body, item.flags);
    body.insert(body.end(), item.key.begin(), item.key.end());
    body.push_back(0);
    body.insert(body.end(), item.value.begin(), item.value.end());
  }
  // Counts the items and the footer but not the header. One item with a 5-byte key and a 3-byte
  // value takes 4+4+5+1+3 = 17 bytes, so size is 49; the whole tag is 81 bytes with a header.
  const uint32_t size = uint32_t(body.size()) + 32;
  const uint32_t count = uint32_t(items.size());
  // This bit goes in both blocks to say a header exists; 0x20000000 goes in the header alone and
  // tells it from the footer.
  const uint32_t hasHeader = bHeader ? 0x80000000u : 0;
  Bytes out;
  if (bHeader) out = ApeHeaderOrFooter(size, count, hasHeader | 0x20000000u);
  out.insert(out.end(), body.begin(), body.end());
  const Bytes footer = ApeHeaderOrFooter(size, count, hasHeader);
  out.insert(out.end(), footer.begin(), footer.end());
  return out;
}

}  // namespace id3

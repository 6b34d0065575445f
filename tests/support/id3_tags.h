// Hand-built ID3 tags for tests, seeds and the graph tests: ID3v2.2, 2.3
// and 2.4 frames with their encodings, the flags that change how the bytes
// are laid out (unsynchronisation, extended header, footer, plain 2.4
// sizes), sizes that lie, and ID3v1 / ID3v1.1 blocks. The layout is worked
// out here from the tag formats, independently of the tag reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace id3 {

using Bytes = std::vector<BYTE>;

// Text in the four ID3v2 encodings, without the encoding byte.
Bytes Latin1(const std::string& latin1);  // each char one byte
Bytes Utf8(const std::string& utf8);
Bytes Utf16(const std::u16string& text, bool bigEndian, bool byteOrderMark);
// The encoding byte, then the text.
Bytes TextBody(BYTE encoding, const Bytes& text);
// COMM: encoding, language, description, terminator, text.
Bytes CommentBody(BYTE encoding, const char* language, const Bytes& description, const Bytes& text);
Bytes Terminator(BYTE encoding);
Bytes Concat(std::initializer_list<Bytes> parts);

class TagBuilder {
 public:
  // major: 2, 3 or 4.
  explicit TagBuilder(int major) : m_iMajor(major) {}

  // A frame with its ID and body; flags are the two format bytes of
  // 2.3/2.4. plainSize writes a 2.4 size as a plain integer.
  TagBuilder& Frame(const char* id, const Bytes& body, uint16_t flags = 0, bool plainSize = false);
  // A frame whose header claims a size other than its body's.
  TagBuilder& FrameClaiming(const char* id, const Bytes& body, uint32_t claimedSize);
  TagBuilder& Raw(const Bytes& bytes);
  TagBuilder& Padding(size_t count);
  // Header flags: 0x80 unsynchronisation, 0x40 extended header (one is
  // written, with its size), 0x10 footer (2.4).
  TagBuilder& Flags(BYTE flags);
  // The size the header claims, instead of the body's.
  TagBuilder& ClaimSize(uint32_t size);

  // The whole tag; with 0x80 in 2.2/2.3 the body is unsynchronised.
  Bytes Build() const;

 private:
  void WriteFrame(const char* id, const Bytes& body, uint32_t size, uint16_t flags, bool plainSize);

  int m_iMajor;
  BYTE m_Flags = 0;
  bool m_bClaimed = false;
  uint32_t m_ClaimedSize = 0;
  Bytes m_Body;
};

// FF -> FF 00 where a false sync or a following zero would show.
Bytes Unsynchronise(const Bytes& bytes);
Bytes Syncsafe(uint32_t value);

struct Id3v1Fields {
  std::string title, artist, album, year, comment;
  int track = 0;  // 1..255 makes it ID3v1.1
  int genre = 255;
};
// "TAG" and the fields, zero-padded; 128 bytes.
Bytes Id3v1(const Id3v1Fields& fields);

// An APEv2 item: key, value and flags (bits 1-2 the kind: 0 text, 1 binary).
struct ApeItem {
  std::string key;
  Bytes value;
  uint32_t flags = 0;
};
// An APEv2 tag: the items and a 32-byte footer, with a header before them
// when bHeader (foobar2000 writes both, mp3gain the footer alone).
Bytes ApeV2Tag(const std::vector<ApeItem>& items, bool bHeader);

}  // namespace id3

#include "parser/id3_tags.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "parser/id3_size.h"
#include "parser/id3_text.h"
#include "parser/read_ahead.h"
#include "parser/trailing_tags.h"

namespace {

constexpr LONGLONG kHeaderSize = 10;
// A frame body may hold its encoding byte, a language and a description
// besides the item's text.
constexpr LONGLONG kMaxFrameBytes = LONGLONG(CTagSet::kMaxItemBytes) + 1024;

// Forward reading of a tag's bytes in [start, end), undoing the tag-wide
// unsynchronisation of ID3v2.2 and 2.3 (FF 00 stands for FF) when asked.
class CTagCursor {
 public:
  CTagCursor(CTagByteSource* pSource, LONGLONG llStart, LONGLONG llEnd, bool bUnsync)
      : m_pSource(pSource), m_llNext(llStart), m_llEnd(llEnd), m_bUnsync(bUnsync) {}

  // All n bytes, or false at the end of the tag or of the readable bytes.
  bool Read(BYTE* pOut, size_t n) { return ReadUpTo(pOut, n) == n; }

  size_t ReadUpTo(BYTE* pOut, size_t n) {
    size_t got = 0;
    while (got < n && NextByte(&pOut[got])) ++got;
    return got;
  }

  bool Skip(LONGLONG n) {
    if (m_bUnsync) {
      BYTE b;
      for (LONGLONG i = 0; i < n; ++i)
        if (!NextByte(&b)) return false;
      return true;
    }
    const LONGLONG buffered = LONGLONG(m_lFilled - m_lPos);
    if (n <= buffered) {
      m_lPos += size_t(n);
      return true;
    }
    const LONGLONG target = Position() + n;
    m_lPos = m_lFilled = 0;
    if (target > m_llEnd) {
      m_llNext = m_llEnd;
      return false;
    }
    m_llNext = target;
    return true;
  }

  // Where the next byte lies in the source.
  LONGLONG Position() const { return m_llNext - LONGLONG(m_lFilled - m_lPos); }
  LONGLONG End() const { return m_llEnd; }
  // Bytes left before the end, as stored (an upper bound when unsynchronised).
  LONGLONG Remaining() const { return m_llEnd - Position(); }

 private:
  bool NextByte(BYTE* pByte) {
    for (;;) {
      if (m_lPos == m_lFilled && !Fill()) return false;
      const BYTE b = m_Buffer[m_lPos++];
      if (m_bUnsync && m_bAfterFF && b == 0) {
        m_bAfterFF = false;
        continue;
      }
      m_bAfterFF = b == 0xFF;
      *pByte = b;
      return true;
    }
  }

  bool Fill() {
    const LONGLONG left = m_llEnd - m_llNext;
    if (left <= 0 || m_bFailed) return false;
    const LONG size = LONG(std::min<LONGLONG>(left, sizeof m_Buffer));
    if (m_pSource->Read(m_llNext, size, m_Buffer) != S_OK) {
      m_bFailed = true;
      return false;
    }
    m_llNext += size;
    m_lPos = 0;
    m_lFilled = size_t(size);
    return true;
  }

  CTagByteSource* m_pSource;
  LONGLONG m_llNext;  // source position of the byte after the buffered ones
  LONGLONG m_llEnd;
  bool m_bUnsync;
  bool m_bAfterFF = false;
  bool m_bFailed = false;
  BYTE m_Buffer[4096];
  size_t m_lPos = 0;
  size_t m_lFilled = 0;
};

LONGLONG PlainValue(const BYTE* p, int count) {
  LONGLONG v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | p[i];
  return v;
}

bool IsIdChar(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsFrameId(const BYTE* p, int length) {
  for (int i = 0; i < length; ++i)
    if (!IsIdChar(p[i])) return false;
  return true;
}

// ID3v2.2 and 2.3 tags undo unsynchronisation over the whole tag; 2.4
// frame by frame.
std::vector<BYTE> Resynchronise(const std::vector<BYTE>& data) {
  std::vector<BYTE> out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
  }
  return out;
}

// kReleaseYear: TDRL, the year where no recording year (TDRC, TYER) is given.
enum class FrameKind { kNone, kText, kGenre, kComment, kReleaseYear };

struct FrameTarget {
  FrameKind kind;
  TagItem item;
};

FrameTarget TargetOf(const BYTE* id, int length) {
  struct Name {
    const char* v22;
    const char* v23;
    FrameKind kind;
    TagItem item;
  };
  static const Name kNames[] = {
      {"TT2", "TIT2", FrameKind::kText, TagItem::kTitle},     {"TP1", "TPE1", FrameKind::kText, TagItem::kArtist},
      {"TAL", "TALB", FrameKind::kText, TagItem::kAlbum},     {"TYE", "TYER", FrameKind::kText, TagItem::kYear},
      {nullptr, "TDRC", FrameKind::kText, TagItem::kYear},    {nullptr, "TDRL", FrameKind::kReleaseYear, TagItem::kYear},
      {"TRK", "TRCK", FrameKind::kText, TagItem::kTrack},
      {"TCO", "TCON", FrameKind::kGenre, TagItem::kGenre},    {"COM", "COMM", FrameKind::kComment, TagItem::kComment},
      {"TCR", "TCOP", FrameKind::kText, TagItem::kCopyright},
  };
  for (const Name& name : kNames) {
    const char* want = length == 3 ? name.v22 : name.v23;
    if (want != nullptr && std::memcmp(id, want, size_t(length)) == 0) return {name.kind, name.item};
  }
  return {FrameKind::kNone, TagItem::kTitle};
}

// What one tag has found so far; the first frame of an item wins, and of
// the comments the first with an empty description, else the first. The
// first frame with text is final even where its text is dropped (longer
// than an item may be): later frames of a decided item are skipped by
// their size, so a tag of many large frames of one item costs what
// skipping them costs.
struct FoundItems {
  CTagSet set;
  bool bDecided[kTagItemCount] = {};
  bool bCommentHasEmptyDescription = false;
  bool bReleaseYearDecided = false;
  std::string releaseYear;

  bool Wants(FrameTarget target) const {
    switch (target.kind) {
      case FrameKind::kNone: return false;
      case FrameKind::kComment: return !bCommentHasEmptyDescription;
      case FrameKind::kReleaseYear: return !bReleaseYearDecided;
      default: return !bDecided[int(target.item)];
    }
  }
  // The set, the release year standing in for a missing year.
  const CTagSet& Finish() {
    if (!set.Has(TagItem::kYear)) set.Set(TagItem::kYear, releaseYear);
    return set;
  }
};

void TakeFrame(FrameTarget target, const BYTE* p, size_t n, FoundItems* pFound) {
  if (n < 1) return;
  const BYTE encoding = p[0];
  std::vector<std::string> values;
  if (target.kind == FrameKind::kComment) {
    if (n < 4 || pFound->bCommentHasEmptyDescription) return;
    if (!DecodeId3Text(encoding, p + 4, n - 4, &values) || values.size() < 2) return;
    const bool emptyDescription = values[0].empty();
    if (pFound->set.Has(TagItem::kComment) && !emptyDescription) return;
    const std::string text = JoinTagValues(std::vector<std::string>(values.begin() + 1, values.end()));
    if (text.empty()) return;
    pFound->set.Set(TagItem::kComment, text);
    pFound->bCommentHasEmptyDescription = emptyDescription && pFound->set.Has(TagItem::kComment);
    return;
  }
  if (!DecodeId3Text(encoding, p + 1, n - 1, &values)) return;
  if (target.kind == FrameKind::kGenre) values = ResolveGenres(values);
  std::string text = JoinTagValues(values);
  // A frame without text leaves the item open for the next one.
  if (text.empty()) return;
  if (target.kind == FrameKind::kReleaseYear) {
    pFound->bReleaseYearDecided = true;
    if (text.size() <= CTagSet::kMaxItemBytes) pFound->releaseYear = std::move(text);
    return;
  }
  pFound->bDecided[int(target.item)] = true;
  pFound->set.Set(target.item, std::move(text));
}

// ID3v2.4 frame sizes are syncsafe, but some writers put plain integers
// there. Where the two readings differ, the one that lands on the next
// frame's ID, on padding or on the tag's end is taken; syncsafe when both
// or neither do.
LONGLONG FrameSize24(CTagByteSource* pSource, const BYTE* raw, LONGLONG llBodyStart, LONGLONG llTagEnd) {
  const LONGLONG plain = PlainValue(raw, 4);
  if (!IsSyncsafe(raw, 4)) return plain;  // no syncsafe reading at all
  const LONGLONG syncsafe = SyncsafeValue(raw, 4);
  if (syncsafe == plain) return plain;
  auto lands = [&](LONGLONG size) {
    const LONGLONG at = llBodyStart + size;
    if (at == llTagEnd) return true;
    if (at > llTagEnd) return false;
    BYTE next[4] = {};
    const LONG count = LONG(std::min<LONGLONG>(4, llTagEnd - at));
    if (pSource->Read(at, count, next) != S_OK) return false;
    return next[0] == 0 || (count == 4 && IsFrameId(next, 4));
  };
  if (lands(syncsafe)) return syncsafe;
  if (lands(plain)) return plain;
  return syncsafe;
}

}  // namespace

void ReadId3v2Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags) {
  if (llLength < kHeaderSize) return;
  BYTE header[kHeaderSize];
  if (pSource->Read(0, LONG(kHeaderSize), header) != S_OK) return;
  if (std::memcmp(header, "ID3", 3) != 0) return;
  const int major = header[3];
  if (major < 2 || major > 4 || header[4] == 0xFF) return;
  const LONGLONG size = Id3v2TagSize(header + 6, Id3v2SizeReading::kSyncsafe);
  if (size < 0) return;  // no syncsafe size: no tag
  const BYTE flags = header[5];
  // ID3v2.2's compression flag names a scheme that was never defined.
  if (major == 2 && (flags & 0x40)) return;
  const bool unsyncAll = (flags & 0x80) != 0;
  const LONGLONG tagEnd = std::min(kHeaderSize + size, llLength);

  CTagCursor cursor(pSource, kHeaderSize, tagEnd, unsyncAll && major < 4);
  if (major >= 3 && (flags & 0x40)) {  // extended header, skipped by its size
    BYTE size[4];
    if (!cursor.Read(size, 4)) return;
    // 2.3 counts the bytes after the size, 2.4 the size too.
    const LONGLONG rest = major == 3 ? PlainValue(size, 4) : SyncsafeValue(size, 4) - 4;
    if (rest < 0 || !cursor.Skip(rest)) return;
  }

  const int idLength = major == 2 ? 3 : 4;
  const int frameHeaderSize = major == 2 ? 6 : 10;
  FoundItems found;
  std::vector<BYTE> body;
  for (;;) {
    BYTE fh[10];
    if (!cursor.Read(fh, size_t(frameHeaderSize))) break;
    if (fh[0] == 0 || !IsFrameId(fh, idLength)) break;  // padding, or no frame any more
    LONGLONG size;
    BYTE formatFlags = 0;
    if (major == 2) {
      size = PlainValue(fh + 3, 3);
    } else if (major == 3) {
      size = PlainValue(fh + 4, 4);
      formatFlags = fh[9];
    } else {
      size = FrameSize24(pSource, fh + 4, cursor.Position(), tagEnd);
      formatFlags = fh[9];
    }
    const FrameTarget target = TargetOf(fh, idLength);
    // 2.3: compressed 0x80, encrypted 0x40; 2.4: compressed 0x08, encrypted 0x04.
    const bool opaque = (major == 3 && (formatFlags & 0xC0)) || (major == 4 && (formatFlags & 0x0C));
    if (!found.Wants(target) || opaque || size > kMaxFrameBytes) {
      if (!cursor.Skip(size)) break;
      continue;
    }
    body.resize(size_t(size));
    body.resize(cursor.ReadUpTo(body.data(), body.size()));
    const bool cut = LONGLONG(body.size()) < size;
    size_t skip = 0;
    if (major == 3 && (formatFlags & 0x20)) skip += 1;  // group identity
    if (major == 4 && (formatFlags & 0x40)) skip += 1;  // group identity
    if (major == 4 && (formatFlags & 0x01)) skip += 4;  // data length indicator
    if (skip <= body.size()) {
      std::vector<BYTE> data(body.begin() + long(skip), body.end());
      if (major == 4 && (unsyncAll || (formatFlags & 0x02))) data = Resynchronise(data);
      TakeFrame(target, data.data(), data.size(), &found);
    }
    if (cut) break;
  }
  pTags->FillFrom(found.Finish());
}

namespace {

// An ID3v1 field: Latin-1, the spaces and zero bytes that pad it on either
// side cut, up to the first zero byte after its text.
std::string Id3v1Field(const BYTE* p, size_t n) {
  size_t begin = 0;
  while (begin < n && (p[begin] == ' ' || p[begin] == 0)) ++begin;
  size_t end = begin;
  while (end < n && p[end] != 0) ++end;
  while (end > begin && p[end - 1] == ' ') --end;
  std::string text;
  for (size_t i = begin; i < end; ++i) AppendUtf8(&text, p[i]);
  return text;
}

}  // namespace

void ReadId3v1Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags) {
  ReadId3v1Block(pSource, FindTrailingTags(pSource, llLength), pTags);
}

void ReadId3v1Block(CTagByteSource* pSource, const TrailingTags& tags, CTagSet* pTags) {
  constexpr LONG kBlock = 128;
  BYTE block[kBlock];
  if (tags.llId3v1 < 0 || pSource->Read(tags.llId3v1, kBlock, block) != S_OK) return;
  CTagSet v1;
  v1.Set(TagItem::kTitle, Id3v1Field(block + 3, 30));
  v1.Set(TagItem::kArtist, Id3v1Field(block + 33, 30));
  v1.Set(TagItem::kAlbum, Id3v1Field(block + 63, 30));
  v1.Set(TagItem::kYear, Id3v1Field(block + 93, 4));
  const BYTE* comment = block + 97;
  // ID3v1.1: a zero byte before the comment's last byte makes that byte the track.
  const bool v11 = comment[28] == 0 && comment[29] != 0;
  v1.Set(TagItem::kComment, Id3v1Field(comment, v11 ? 28 : 30));
  if (v11) v1.Set(TagItem::kTrack, std::to_string(comment[29]));
  const char* genre = Id3v1GenreName(block[127]);
  if (genre != nullptr) v1.Set(TagItem::kGenre, genre);
  pTags->FillFrom(v1);
}

namespace {

// bClosing: the tags that close the file are looked for too.
HRESULT ReadTags(CTagByteSource* pSource, LONGLONG llLength, bool bClosing, CTagSet* pTags) {
  pTags->Clear();
  try {
    ReadId3v2Tag(pSource, llLength, pTags);
    if (!bClosing) return S_OK;
    const TrailingTags trailing = FindTrailingTags(pSource, llLength);
    ReadApeTag(pSource, trailing, pTags);
    ReadId3v1Block(pSource, trailing, pTags);
  } catch (const std::bad_alloc&) {
    pTags->Clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

HRESULT ReadFileTags(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags) {
  return ReadTags(pSource, llLength, true, pTags);
}

namespace {

class CReadAheadBytes : public CTagByteSource {
 public:
  explicit CReadAheadBytes(CReadAhead* pAhead) : m_pAhead(pAhead) {}
  HRESULT Read(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override {
    return m_pAhead->Read(llPosition, lLength, pBuffer);
  }

 private:
  CReadAhead* m_pAhead;
};

}  // namespace

HRESULT ReadStreamTags(IAsyncReader* pReader, CTagSet* pTags) {
  pTags->Clear();
  LONGLONG total = 0, available = 0;
  const HRESULT hr = pReader->Length(&total, &available);
  if (FAILED(hr)) return hr;
  CReadAhead ahead(pReader, total, true);
  CReadAheadBytes bytes(&ahead);
  // A file not yet whole has no end to read: the tags that close it are
  // not there yet, and a read of them would wait for the whole file.
  return ReadTags(&bytes, total, available >= total, pTags);
}

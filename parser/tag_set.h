// What the file's tags say about the recording: title, artist and the rest,
// as UTF-8 text. An item is either present with non-empty text or absent.
#pragma once

#include <string>

enum class TagItem { kTitle, kArtist, kAlbum, kYear, kTrack, kGenre, kComment, kCopyright };
constexpr int kTagItemCount = 8;

// "title", "artist", "album", "year", "track", "genre", "comment", "copyright":
// the names the tools print.
const char* TagItemName(TagItem item);

class CTagSet {
 public:
  // No item longer than this is kept: tags are read from untrusted files.
  static constexpr size_t kMaxItemBytes = 65536;

  bool Has(TagItem item) const { return !m_Items[int(item)].empty(); }
  // Empty when absent.
  const std::string& Get(TagItem item) const { return m_Items[int(item)]; }
  // Empty text leaves the item absent; text over kMaxItemBytes is dropped.
  void Set(TagItem item, std::string text);
  // Fills what this set lacks from another (an ID3v1 block under ID3v2).
  void FillFrom(const CTagSet& other);
  bool Empty() const;
  void Clear();

 private:
  std::string m_Items[kTagItemCount];
};

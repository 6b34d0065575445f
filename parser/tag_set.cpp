/*
 * Holds one string per TagItem, with the enumerator as array index and an empty string as the mark
 * of absence.
 */
#include "parser/tag_set.h"

#include <utility>

const char* TagItemName(TagItem item) {
  // The order must match the TagItem enumerators, which index this table.
  static const char* const kNames[kTagItemCount] = {"title", "artist",  "album",   "year",
                                                    "track", "genre",   "comment", "copyright"};
  return kNames[int(item)];
}

void CTagSet::Set(TagItem item, std::string text) {
  // Returning before the assignment leaves any earlier text of the item in place.
  if (text.size() > kMaxItemBytes) return;
  m_Items[int(item)] = std::move(text);
}

void CTagSet::FillFrom(const CTagSet& other) {
  for (int i = 0; i < kTagItemCount; ++i)
    if (m_Items[i].empty()) m_Items[i] = other.m_Items[i];
}

bool CTagSet::Empty() const {
  for (const std::string& item : m_Items)
    if (!item.empty()) return false;
  return true;
}

void CTagSet::Clear() {
  for (std::string& item : m_Items) item.clear();
}

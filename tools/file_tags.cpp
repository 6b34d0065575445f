#include "tools/file_tags.h"

#include <cstdio>

#include "tools/json.h"

std::string TagsJson(const CTagSet& tags) {
  std::string s = "{";
  for (int i = 0; i < kTagItemCount; ++i) {
    const TagItem item = TagItem(i);
    if (!tags.Has(item)) continue;
    if (s.size() > 1) s += ", ";
    s += JsonString(TagItemName(item)) + ": " + JsonString(tags.Get(item));
  }
  return s + "}";
}

void PrintTags(const CTagSet& tags) {
  if (tags.Empty()) {
    std::printf("  tags:         none\n");
    return;
  }
  for (int i = 0; i < kTagItemCount; ++i) {
    const TagItem item = TagItem(i);
    if (tags.Has(item))
      std::printf("  %-13s %s\n", (std::string(TagItemName(item)) + ":").c_str(), tags.Get(item).c_str());
  }
}

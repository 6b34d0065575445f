/*
 * Goes through the tag items in TagItem order and writes those present, as JSON members or as text
 * lines.
 */
#include "tools/file_tags.h"

#include <cstdio>

#include "tools/json.h"

void WriteTags(CJsonWriter& out, const CTagSet& tags) {
  out.BeginObject();
  for (int i = 0; i < kTagItemCount; ++i) {
    const TagItem item = TagItem(i);
    if (!tags.Has(item)) continue;
    out.String(TagItemName(item), tags.Get(item));
  }
  out.EndObject();
}

void PrintTags(const CTagSet& tags) {
  if (tags.Empty()) {
    std::printf("  tags:         none\n");
    return;
  }
  for (int i = 0; i < kTagItemCount; ++i) {
    const TagItem item = TagItem(i);
    // The colon joins the name before the padding, so it stays against the name and the values
    // line up.
    if (tags.Has(item))
      std::printf("  %-13s %s\n", (std::string(TagItemName(item)) + ":").c_str(), tags.Get(item).c_str());
  }
}

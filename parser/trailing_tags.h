// The tags that may close a file after its last frame: an ID3v1 block, an
// APEv2 tag (before or after the ID3v1 block), a Lyrics3v2 block (before
// the ID3v1 block) and an ID3v2 tag appended at the end, found by its
// footer. They are found from the end backwards, each by the footer or
// size it carries; the frame data ends where the first of them begins.
#pragma once

#include "parser/tag_bytes.h"

struct TrailingTags {
  LONGLONG llDataEnd;  // where the frame data ends: the source's length less the tags
  LONGLONG llId3v1;    // the 128-byte block, -1 when there is none
  // The APEv2 items lie in [llApeItems, llApeFooter); -1 when there is no tag.
  LONGLONG llApeItems;
  LONGLONG llApeFooter;
  LONG cApeItems;
  LONGLONG llLyrics3;      // the Lyrics3v2 block, -1 when there is none
  LONGLONG llId3v2Appended;  // the appended ID3v2 tag's header, -1 when there is none
};

// The tags that close a source of llLength bytes. A read that fails ends
// the search: the tags found up to there count, the bytes before are data.
TrailingTags FindTrailingTags(CTagByteSource* pSource, LONGLONG llLength);

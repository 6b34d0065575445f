// The tag reader: the ID3v2 tag (2.2, 2.3, 2.4) that opens a file, and the
// APEv2 tag and the ID3v1 / ID3v1.1 block at its end, merged into one set
// of items. The
// frame parser never looks at these bytes; this unit reads them on its own,
// through the same read-ahead window as the probe, when the input connects.
//
// Tags come from untrusted files. Every length is checked against the bytes
// that are there: a tag that claims more than the file holds is read as far
// as the file goes, a frame that claims more than its tag as far as the tag
// goes. Frames that are not text items (pictures and other binary data),
// compressed or encrypted frames and frames larger than an item may be are
// skipped by their size, never copied, so a large picture before the text
// costs what skipping it costs.
#pragma once

#include "parser/tag_bytes.h"
#include "parser/tag_set.h"
#include "parser/trailing_tags.h"
#include "platform/platform.h"


// The tags of a source of llLength bytes: the ID3v2 tag first, then the
// APEv2 tag at the end, then the ID3v1 block fills what is still missing.
// S_OK (with or without items), E_OUTOFMEMORY with an empty set.
HRESULT ReadFileTags(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);

// The parts, each into an empty or partly filled set (items already
// present are kept). ReadId3v1Tag finds the block among the trailing tags
// itself; the others take the trailing tags found.
void ReadId3v2Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);
void ReadId3v1Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);
void ReadId3v1Block(CTagByteSource* pSource, const TrailingTags& tags, CTagSet* pTags);
// The APEv2 items Title, Artist, Album, Year, Track, Genre and Comment
// (keys in any case); UTF-8 text items only, several values joined.
void ReadApeTag(CTagByteSource* pSource, const TrailingTags& tags, CTagSet* pTags);

// The tags of a connected source: its Length, then ReadFileTags through a
// read-ahead window; of a source not yet whole (less available than its
// length) only the ID3v2 tag that opens it. A failed Length is returned
// with an empty set.
HRESULT ReadStreamTags(IAsyncReader* pReader, CTagSet* pTags);

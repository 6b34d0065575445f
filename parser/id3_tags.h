// The tag reader: the ID3v2 tag (2.2, 2.3, 2.4) that opens a file and the
// ID3v1 / ID3v1.1 block at its end, merged into one set of items. The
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
#include "platform/platform.h"


// Both tags of a source of llLength bytes, ID3v2 items winning over ID3v1
// ones. S_OK (with or without items), E_OUTOFMEMORY with an empty set.
HRESULT ReadFileTags(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);

// The two halves, each into an empty or partly filled set (items already
// present are kept).
void ReadId3v2Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);
void ReadId3v1Tag(CTagByteSource* pSource, LONGLONG llLength, CTagSet* pTags);

// The tags of a connected source: its Length, then ReadFileTags through a
// read-ahead window. A failed Length is returned with an empty set.
HRESULT ReadStreamTags(IAsyncReader* pReader, CTagSet* pTags);

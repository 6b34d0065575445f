// The file's tags as the tools print them: probe's items in words and its
// "tags" object. Each target reads them its own way (TagsOfFile): the
// native tool with the parser's tag reader, zarvent.exe as players get
// them, through the filter's IAMMediaContent in the runtime's graph.
#pragma once

#include <string>

#include "parser/tag_set.h"
#include "tools/file_stream.h"
#include "tools/json.h"

// false with why in *pError when the tags could not be had at all.
bool TagsOfFile(const std::string& path, CFileStream* pFile, CTagSet* pTags, std::string* pError);

// {"title": ..., ...} with the items present only; {} when none.
void WriteTags(CJsonWriter& out, const CTagSet& tags);
// One line per item present ("  title:        ..."), or "  tags:         none".
void PrintTags(const CTagSet& tags);

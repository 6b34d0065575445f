// The native tool reads the tags with the parser's tag reader, as the
// filter does when its input connects.
#include "parser/id3_tags.h"
#include "tools/file_tags.h"
#include "tools/hresult_name.h"

bool TagsOfFile(const std::string&, CFileStream* pFile, CTagSet* pTags, std::string* pError) {
  const HRESULT hr = ReadStreamTags(pFile->Reader(), pTags);
  if (SUCCEEDED(hr)) return true;
  *pError = "the tags cannot be read (" + HresultText(hr) + ")";
  return false;
}

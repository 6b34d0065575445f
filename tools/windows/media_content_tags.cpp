// zarvent.exe takes the tags as a player does: File Source (Async) ->
// Zarvent in the runtime's graph, then the filter's IAMMediaContent. That
// interface has no album, year, track or genre; those come from the
// parser's tag reader over the same File Source, as the filter reads them.
#include <string>

#include "parser/id3_tags.h"
#include "tools/file_tags.h"
#include "tools/hresult_name.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/runtime_classes.h"

namespace {

using Getter = HRESULT (STDMETHODCALLTYPE IAMMediaContent::*)(BSTR*);

// S_OK with the item set or VFW_E_NOT_FOUND with it cleared; other
// failures as they come.
HRESULT TakeItem(IAMMediaContent* pContent, Getter get, TagItem item, CTagSet* pTags) {
  BSTR text = nullptr;
  const HRESULT hr = (pContent->*get)(&text);
  if (hr == S_OK) pTags->Set(item, Utf8(std::wstring(text, SysStringLen(text))));
  if (hr == VFW_E_NOT_FOUND) pTags->Set(item, std::string());
  SysFreeString(text);
  return hr == VFW_E_NOT_FOUND ? S_OK : hr;
}

}  // namespace

bool TagsOfFile(const std::string& path, CFileStream* pFile, CTagSet* pTags, std::string* pError) {
  HRESULT hr = ReadStreamTags(pFile->Reader(), pTags);
  if (FAILED(hr)) {
    *pError = "the tags cannot be read (" + HresultText(hr) + ")";
    return false;
  }
  FilterModule module;
  CComPtr<IBaseFilter> filter;
  if (FAILED(hr = CreateZarventFilter(&module, &filter, pError))) return false;
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source;
  CComPtr<IPin> parserIn, parserOut, sourceOut;
  CComPtr<IAMMediaContent> content;
  if (FAILED(hr = CreateGraphWithoutClock(&graph)) ||
      FAILED(hr = AddParser(graph.Get(), filter.Get(), &parserIn, &parserOut)) ||
      FAILED(hr = AddFileSource(graph.Get(), WindowsPath(path), &source, &sourceOut)) ||
      FAILED(hr = graph->ConnectDirect(sourceOut.Get(), parserIn.Get(), nullptr)) ||
      FAILED(hr = filter.As(IID_IAMMediaContent, &content))) {
    *pError = "the filter's IAMMediaContent cannot be had (" + HresultText(hr) + ")";
    return false;
  }
  const struct {
    Getter get;
    TagItem item;
  } kItems[] = {
      {&IAMMediaContent::get_Title, TagItem::kTitle},
      {&IAMMediaContent::get_AuthorName, TagItem::kArtist},
      {&IAMMediaContent::get_Description, TagItem::kComment},
      {&IAMMediaContent::get_Copyright, TagItem::kCopyright},
  };
  for (const auto& entry : kItems) {
    if (FAILED(hr = TakeItem(content.Get(), entry.get, entry.item, pTags))) {
      *pError = "IAMMediaContent failed (" + HresultText(hr) + ")";
      return false;
    }
  }
  content.Reset();
  // The filter goes with the graph; the module only after both.
  graph->Disconnect(sourceOut.Get());
  graph->Disconnect(parserIn.Get());
  return true;
}

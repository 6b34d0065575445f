// IAMMediaContent in the runtime's graph, found as a player finds it: the
// graph's filters enumerated and each asked for the interface. Only
// Zarvent answers, with the tags of the connected file; its pins do not.
#include "tests/windows/graph/graph_test_support.h"

#include <string>

#include "tests/support/id3_tags.h"
#include "tests/support/references.h"
#include "tests/windows/graph/graph_helpers.h"
#include "tools/windows/graph/paths.h"

namespace {

using Getter = HRESULT (STDMETHODCALLTYPE IAMMediaContent::*)(BSTR*);

// The example's audio behind an ID3v2.4 tag of UTF-16 text, with an
// ID3v1.1 block behind it that the tag wins over.
std::wstring WriteTaggedFile() {
  const std::vector<BYTE> audio = ReadFileBytes(ExampleFile());
  id3::Bytes file = id3::TagBuilder(4)
                        .Frame("TIT2", id3::TextBody(1, id3::Utf16(u"Caf\u00E9 \U0001F3B5", false, true)))
                        .Frame("TPE1", id3::TextBody(3, id3::Utf8("Zarvent K\xC3\xBCnstler")))
                        .Frame("COMM", id3::CommentBody(0, "eng", {}, id3::Latin1("Played in a graph")))
                        .Padding(32)
                        .Build();
  file.insert(file.end(), audio.begin(), audio.end());
  id3::Id3v1Fields v1;
  v1.title = "Older Title";
  v1.album = "Only In V1";
  v1.track = 2;
  const id3::Bytes block = id3::Id3v1(v1);
  file.insert(file.end(), block.begin(), block.end());
  const std::wstring path = GraphDataFile("tagged-by-media-content-test");
  EXPECT_TRUE(WriteFileBytes(path, file));
  return path;
}

struct Answer {
  HRESULT hr;
  std::wstring text;
};

Answer Ask(IAMMediaContent* pContent, Getter get) {
  BSTR text = nullptr;
  const HRESULT hr = (pContent->*get)(&text);
  Answer a{hr, text ? std::wstring(text, SysStringLen(text)) : std::wstring()};
  SysFreeString(text);
  return a;
}

class MediaContentTest : public GraphTest {
 protected:
  // Every filter of the graph asked, as a player asks: the one that
  // answers, and how many did.
  CComPtr<IAMMediaContent> FromTheGraph(int* pAnswered) {
    CComPtr<IEnumFilters> filters;
    EXPECT_EQ(S_OK, m_Graph.Graph()->EnumFilters(filters.Put()));
    CComPtr<IAMMediaContent> found;
    *pAnswered = 0;
    for (;;) {
      CComPtr<IBaseFilter> filter;
      if (filters->Next(1, filter.Put(), nullptr) != S_OK) break;
      CComPtr<IAMMediaContent> content;
      if (SUCCEEDED(filter.As(IID_IAMMediaContent, &content))) {
        ++*pAnswered;
        found = content;
      }
    }
    return found;
  }
};

TEST_F(MediaContentTest, TheFilterOfTheGraphAnswersWithTheFilesTags) {
  ConnectFileOnly(WriteTaggedFile());
  int answered = 0;
  CComPtr<IAMMediaContent> content = FromTheGraph(&answered);
  EXPECT_EQ(1, answered);
  ASSERT_TRUE(content);
  // It is Zarvent's: the same object as the filter connected to the file.
  CComPtr<IPin> parserIn(m_Graph.ParserInput());
  PIN_INFO info = {};
  ASSERT_EQ(S_OK, parserIn->QueryPinInfo(&info));
  CComPtr<IUnknown> fromFilter, fromContent;
  ASSERT_EQ(S_OK, info.pFilter->QueryInterface(IID_IUnknown, fromFilter.PutVoid()));
  ASSERT_EQ(S_OK, content->QueryInterface(IID_IUnknown, fromContent.PutVoid()));
  EXPECT_EQ(fromFilter.Get(), fromContent.Get());
  DropReference(info.pFilter);

  const Answer title = Ask(content.Get(), &IAMMediaContent::get_Title);
  EXPECT_EQ(S_OK, title.hr);
  EXPECT_EQ(std::wstring(L"Caf\u00E9 \U0001F3B5"), title.text);
  EXPECT_EQ(std::wstring(L"Zarvent K\u00FCnstler"), Ask(content.Get(), &IAMMediaContent::get_AuthorName).text);
  EXPECT_EQ(std::wstring(L"Played in a graph"), Ask(content.Get(), &IAMMediaContent::get_Description).text);
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(content.Get(), &IAMMediaContent::get_Copyright).hr);
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(content.Get(), &IAMMediaContent::get_Rating).hr);
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(content.Get(), &IAMMediaContent::get_MoreInfoText).hr);
  EXPECT_EQ(E_POINTER, content->get_Title(nullptr));
  UINT count = 5;
  EXPECT_EQ(S_OK, content->GetTypeInfoCount(&count));
  EXPECT_EQ(0u, count);
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(E_NOTIMPL, content->GetTypeInfo(0, 0, &pInfo));

  // The pins do not answer it.
  for (IPin* pPin : {m_Graph.ParserInput(), m_Graph.ParserOutput()}) {
    CComPtr<IAMMediaContent> fromPin;
    EXPECT_EQ(E_NOINTERFACE, pPin->QueryInterface(IID_IAMMediaContent, fromPin.PutVoid()));
  }
}

TEST_F(MediaContentTest, AnotherFileBringsItsOwnTags) {
  ConnectFileOnly(WriteTaggedFile());
  int answered = 0;
  CComPtr<IAMMediaContent> content = FromTheGraph(&answered);
  ASSERT_TRUE(content);
  ASSERT_EQ(S_OK, Ask(content.Get(), &IAMMediaContent::get_Title).hr);
  // The example has no tags: the tagged file's are gone with its connection.
  ASSERT_EQ(S_OK, m_Graph.DisconnectFile());
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(content.Get(), &IAMMediaContent::get_Title).hr);
  ASSERT_EQ(S_OK, m_Graph.ConnectFile(ExampleFile()));
  for (Getter get : {&IAMMediaContent::get_Title, &IAMMediaContent::get_AuthorName,
                     &IAMMediaContent::get_Copyright, &IAMMediaContent::get_Description})
    EXPECT_EQ(VFW_E_NOT_FOUND, Ask(content.Get(), get).hr);
}

}  // namespace

// IAMMediaContent, as a player asks the filter of its graph for it: the
// connected file's tags, VFW_E_NOT_FOUND for what the file does not have,
// a new BSTR per answer, nothing from the pins, and the tags gone with the
// input's connection.
#include <atomic>
#include <string>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/id3_tags.h"
#include "tests/support/references.h"

namespace {

using id3::Bytes;
using WideText = std::basic_string<OLECHAR>;

// Builds an ID3v2.4 tag whose text frames use three encodings: 3 is UTF-8 for the title, 1 is
// UTF-16 for the artist and 0 is Latin-1 for the rest. The audio frames follow the tag directly
// with nothing after them, so the file's size less the frames' bytes is the tag's length, which
// AnswersTheConnectedFilesTags relies on. Audio is needed besides the tag because the tests expect
// the input to connect.
Bytes TaggedFile(const std::string& title, int frames = 5) {
  Bytes file = id3::TagBuilder(4)
                   .Frame("TIT2", id3::TextBody(3, id3::Utf8(title)))
                   .Frame("TPE1", id3::TextBody(1, id3::Utf16(u"Artist", false, true)))
                   .Frame("TALB", id3::TextBody(0, id3::Latin1("Album")))
                   .Frame("TCOP", id3::TextBody(0, id3::Latin1("2020 Label")))
                   .Frame("COMM", id3::CommentBody(0, "eng", {}, id3::Latin1("Nice")))
                   .Padding(64)
                   .Build();
  const Bytes audio = mp3::StreamBytes().Frames(kFrame, frames).bytes();
  file.insert(file.end(), audio.begin(), audio.end());
  return file;
}

// One getter's answer: its code and its text, the BSTR freed.
struct Answer {
  HRESULT hr;
  WideText text;
  bool bNull;
};

using Getter = HRESULT (STDMETHODCALLTYPE IAMMediaContent::*)(BSTR*);

Answer Ask(IAMMediaContent* pContent, Getter get) {
  // The variable starts out holding its own address, which is not null. A getter that fails
  // without writing its output would therefore show up as bNull false.
  BSTR text = reinterpret_cast<BSTR>(&text);  // must be overwritten
  const HRESULT hr = (pContent->*get)(&text);
  // Nullness is taken down before the string is freed, so that a null answer and an empty string,
  // which both leave text empty, can still be told apart.
  Answer a{hr, {}, text == nullptr};
  if (text != nullptr) {
    // The length comes from the BSTR itself and not from a terminator, so stray characters after
    // an embedded null would reach the comparison too.
    a.text.assign(text, SysStringLen(text));
    SysFreeString(text);
  }
  return a;
}

// Items the filter has no value for even when the file carries a full tag. They must still check
// their pointer, as the first test shows.
const Getter kUnheldItems[] = {
    &IAMMediaContent::get_Rating,        &IAMMediaContent::get_BaseURL,
    &IAMMediaContent::get_LogoURL,       &IAMMediaContent::get_LogoIconURL,
    &IAMMediaContent::get_WatermarkURL,  &IAMMediaContent::get_MoreInfoURL,
    &IAMMediaContent::get_MoreInfoBannerImage, &IAMMediaContent::get_MoreInfoBannerURL,
    &IAMMediaContent::get_MoreInfoText,
};
// The items filled from TIT2, TPE1, TCOP and COMM, in this order. The TALB frame that TaggedFile
// also writes is not asked for here.
const Getter kTagItems[] = {&IAMMediaContent::get_Title, &IAMMediaContent::get_AuthorName,
                            &IAMMediaContent::get_Copyright, &IAMMediaContent::get_Description};

class MediaContent : public GraphTest {
 protected:
  // The source is kept in the fixture's list, so a test passes the returned pointer straight on
  // and does not release it.
  CMemorySource* NewFileSource(const Bytes& bytes) {
    sources.push_back(CMemorySource::Create(bytes));
    return sources.back();
  }
  // The filter's IAMMediaContent, found from IBaseFilter as players find it.
  IAMMediaContent* Content() {
    // Null at the start, so that a failed query is caught by the callers' ASSERT_NE. On success
    // the caller holds a reference and must drop it.
    IAMMediaContent* pContent = nullptr;
    EXPECT_EQ(S_OK, chain->Filter()->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(&pContent)));
    return pContent;
  }
};

TEST_F(MediaContent, AnswersTheConnectedFilesTags) {
  // The bytes C3 A9 are U+00E9 and F0 9F 8E B5 are U+1F3B5. The second lies beyond 16 bits, so
  // with a 16-bit OLECHAR it must come out as a surrogate pair.
  const std::string title = "Title \xC3\xA9 \xF0\x9F\x8E\xB5";
  const Bytes file = TaggedFile(title);
  ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(file)));
  IAMMediaContent* pContent = Content();
  ASSERT_NE(nullptr, pContent);

  const Answer t = Ask(pContent, &IAMMediaContent::get_Title);
  EXPECT_EQ(S_OK, t.hr);
  EXPECT_EQ(WideText(L"Title \u00E9 \U0001F3B5"), t.text);
  EXPECT_EQ(WideText(L"Artist"), Ask(pContent, &IAMMediaContent::get_AuthorName).text);
  EXPECT_EQ(WideText(L"2020 Label"), Ask(pContent, &IAMMediaContent::get_Copyright).text);
  EXPECT_EQ(WideText(L"Nice"), Ask(pContent, &IAMMediaContent::get_Description).text);

  // A new string each time, which the caller owns.
  BSTR first = nullptr, second = nullptr;
  ASSERT_EQ(S_OK, pContent->get_Title(&first));
  ASSERT_EQ(S_OK, pContent->get_Title(&second));
  // Both strings are still allocated here, so different addresses prove two allocations. Freeing
  // the first before reading the second then shows that they share no storage.
  EXPECT_NE(first, second);
  SysFreeString(first);
  EXPECT_EQ(WideText(L"Title \u00E9 \U0001F3B5"), WideText(second, SysStringLen(second)));
  SysFreeString(second);

  for (Getter get : kUnheldItems) {
    const Answer a = Ask(pContent, get);
    EXPECT_EQ(VFW_E_NOT_FOUND, a.hr);
    EXPECT_TRUE(a.bNull);
  }
  // A null pointer is E_POINTER for the items without a value as well, so the pointer check has to
  // come before the lookup.
  for (Getter get : kTagItems) EXPECT_EQ(E_POINTER, (pContent->*get)(nullptr));
  for (Getter get : kUnheldItems) EXPECT_EQ(E_POINTER, (pContent->*get)(nullptr));

  // The index is the audio's alone, behind the tag.
  const LONGLONG tagSize = LONGLONG(file.size()) - 5 * kFrameBytes;
  EXPECT_EQ(tagSize, Parser()->Stream().GetStreamInfo().llDataStart);
  int entries = 0;
  // Entry n is expected at tagSize + n * kFrameBytes, so the third one is at tagSize + 2 *
  // kFrameBytes. The loop also counts the entries, since an empty index would pass it unnoticed.
  for (const FrameIndexEntry e : Parser()->Stream().Index()) EXPECT_EQ(tagSize + entries++ * kFrameBytes, e.llPosition);
  EXPECT_EQ(5, entries);
  DropReference(pContent);
}

TEST_F(MediaContent, DispatchHasNoTypeInformation) {
  ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(TaggedFile("x"))));
  IAMMediaContent* pContent = Content();
  ASSERT_NE(nullptr, pContent);
  // Any value but 0 will do here, so that the 0 checked below must have been written by the call.
  UINT count = 7;
  EXPECT_EQ(S_OK, pContent->GetTypeInfoCount(&count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(E_POINTER, pContent->GetTypeInfoCount(nullptr));
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(E_NOTIMPL, pContent->GetTypeInfo(0, 0, &pInfo));
  LPOLESTR name = const_cast<LPOLESTR>(L"Title");
  DISPID id = 0;
  EXPECT_EQ(E_NOTIMPL, pContent->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id));
  EXPECT_EQ(E_NOTIMPL, pContent->Invoke(1, GUID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr));
  // The same object: its IUnknown is the filter's.
  IUnknown* pFromContent = nullptr;
  IUnknown* pFromFilter = nullptr;
  // COM compares objects by the pointer they return for IID_IUnknown, so equal pointers are the
  // proof of one object. Each successful query adds a reference, hence the three drops at the end.
  ASSERT_EQ(S_OK, pContent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromContent)));
  ASSERT_EQ(S_OK, chain->Filter()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromFilter)));
  EXPECT_EQ(pFromFilter, pFromContent);
  DropReference(pFromContent);
  DropReference(pFromFilter);
  DropReference(pContent);
}

TEST_F(MediaContent, AFileWithoutTagsHasNone) {
  // The interface is still there for a bare stream. A missing tag shows in the answers and not in
  // the query.
  ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(mp3::StreamBytes().Frames(kFrame, 5).bytes())));
  IAMMediaContent* pContent = Content();
  ASSERT_NE(nullptr, pContent);
  for (Getter get : kTagItems) {
    const Answer a = Ask(pContent, get);
    EXPECT_EQ(VFW_E_NOT_FOUND, a.hr);
    EXPECT_TRUE(a.bNull);
  }
  DropReference(pContent);
}

TEST_F(MediaContent, OnlyTheFilterAnswers) {
  for (IPin* pPin : {chain->In(), chain->Out()}) {
    // Non-null on purpose: a refused QueryInterface must also set its output to null.
    void* p = reinterpret_cast<void*>(&p);
    EXPECT_EQ(E_NOINTERFACE, pPin->QueryInterface(IID_IAMMediaContent, &p));
    EXPECT_EQ(nullptr, p);
  }
}

TEST_F(MediaContent, TagsGoWithTheInputConnection) {
  // One pointer is held across both connections, so the answers must follow the filter's current
  // input and not the moment of the query.
  IAMMediaContent* pContent = Content();
  ASSERT_NE(nullptr, pContent);
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(pContent, &IAMMediaContent::get_Title).hr);  // nothing connected yet
  ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(TaggedFile("First"))));
  EXPECT_EQ(WideText(L"First"), Ask(pContent, &IAMMediaContent::get_Title).text);
  ASSERT_EQ(S_OK, chain->DisconnectSource());
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(pContent, &IAMMediaContent::get_Title).hr);
  // A second item is asked as well, so that clearing the title alone would not pass.
  EXPECT_EQ(VFW_E_NOT_FOUND, Ask(pContent, &IAMMediaContent::get_AuthorName).hr);
  ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(TaggedFile("Second"))));
  EXPECT_EQ(WideText(L"Second"), Ask(pContent, &IAMMediaContent::get_Title).text);
  DropReference(pContent);
}

}  // namespace

namespace {

TEST_F(MediaContent, PlayersMayAskWhileTheInputReconnects) {
  // A player's thread asks all along while the graph's thread connects and
  // disconnects files: every answer is a whole title or none.
  IAMMediaContent* pContent = Content();
  ASSERT_NE(nullptr, pContent);
  std::atomic<bool> done{false};
  // The player's thread just counts, and the test's thread checks the total after the join.
  std::atomic<int> bad{0};
  std::thread player([&] {
    while (!done.load()) {
      const Answer a = Ask(pContent, &IAMMediaContent::get_Title);
      // The text must match in full, so a title cut short, a mix of both or an empty string with
      // S_OK counts as bad. So does VFW_E_NOT_FOUND with a string.
      const bool whole = (a.hr == S_OK && (a.text == L"First" || a.text == L"Second")) ||
                         (a.hr == VFW_E_NOT_FOUND && a.bNull);
      if (!whole) ++bad;
    }
  });
  for (int round = 0; round < 20; ++round) {
    // Even rounds connect "Second" and odd ones "First", so neighbouring rounds differ and a stale
    // mix could be seen. Two frames keep each file small.
    ASSERT_EQ(S_OK, chain->ConnectSource(NewFileSource(TaggedFile(round % 2 ? "First" : "Second", 2))));
    ASSERT_EQ(S_OK, chain->DisconnectSource());
  }
  done = true;
  // The player uses pContent and this function's locals by reference, so it must have ended before
  // the reference is dropped and the locals go away.
  player.join();
  EXPECT_EQ(0, bad.load());
  DropReference(pContent);
}

}  // namespace

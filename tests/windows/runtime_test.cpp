// What the filter relies on in Wine's DirectShow runtime: a filter graph, and
// a file source that offers an MPEG audio byte stream through IAsyncReader.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <vector>

#include "baseclasses/com_ptr.h"
#include "tests/support/references.h"

namespace {

// A member of the fixture would outlive TearDown and be let go after COM has closed, so the tests
// keep their interface pointers as locals of the test body, which go before it.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

// A file that cannot be opened gives an empty vector, just as an empty file does; the caller tells
// neither apart and checks the size.
std::vector<BYTE> ReadWholeFile(const wchar_t* path) {
  std::vector<BYTE> bytes;
  FILE* file = _wfopen(path, L"rb");
  if (!file) return bytes;
  BYTE buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  return bytes;
}

// The enumerator hands over the structure and its format block as task memory, so the caller frees
// both, the structure last because the other two are reached through it. pmt dangles afterwards.
void FreeMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt->cbFormat) CoTaskMemFree(pmt->pbFormat);
  if (pmt->pUnk) DropReference(pmt->pUnk);
  CoTaskMemFree(pmt);
}

TEST_F(RuntimeTest, GivesAFilterGraphAndAFileSource) {
  CComPtr<IGraphBuilder> graph;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid()));
  EXPECT_NE(nullptr, graph.Get());

  CComPtr<IBaseFilter> source;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, source.PutVoid()));
  EXPECT_NE(nullptr, source.Get());
}

TEST_F(RuntimeTest, FileSourceReadsAnMp3AsAnMpegAudioStream) {
  // More than 4 bytes are needed for the comparisons below, which read the first four and the last
  // four bytes of expected.
  const std::vector<BYTE> expected = ReadWholeFile(ZARVENT_EXAMPLE_MP3);
  ASSERT_GT(expected.size(), 4u) << "cannot read the example file";

  CComPtr<IBaseFilter> source;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, source.PutVoid()));
  CComPtr<IFileSourceFilter> file;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, file.PutVoid()));
  ASSERT_EQ(S_OK, file->Load(ZARVENT_EXAMPLE_MP3, nullptr));

  CComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, source->EnumPins(pins.Put()));
  CComPtr<IPin> pin;
  ASSERT_EQ(S_OK, pins->Next(1, pin.Put(), nullptr));

  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, pin->EnumMediaTypes(types.Put()));
  bool offersMpegAudioStream = false;
  AM_MEDIA_TYPE* pmt = nullptr;
  // The loop runs on after a match, since each type handed out has to be freed.
  while (types->Next(1, &pmt, nullptr) == S_OK) {
    offersMpegAudioStream |= IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) &&
                             IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio);
    FreeMediaType(pmt);
  }
  EXPECT_TRUE(offersMpegAudioStream);

  CComPtr<IAsyncReader> reader;
  // The reader is asked of the output pin, not of the filter: that is where a downstream parser
  // looks for it when it connects.
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IAsyncReader, reader.PutVoid()));
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(static_cast<LONGLONG>(expected.size()), total);

  BYTE head[4] = {};
  ASSERT_EQ(S_OK, reader->SyncRead(0, sizeof head, head));
  EXPECT_EQ(0, memcmp(head, expected.data(), sizeof head));

  // A read that runs past the end gives what there is and says so.
  BYTE tail[8] = {};
  // In a file of 1000 bytes this asks for bytes 996 to 1003, of which four exist, so only the
  // first four of tail are compared.
  EXPECT_EQ(S_FALSE, reader->SyncRead(total - 4, sizeof tail, tail));
  EXPECT_EQ(0, memcmp(tail, expected.data() + expected.size() - 4, 4));
}

}  // namespace

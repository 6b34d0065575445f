// What the filter relies on in Wine's DirectShow runtime: a filter graph, and
// a file source that offers an MPEG audio byte stream through IAsyncReader.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <vector>

namespace {

// Releases a COM pointer at the end of its scope.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  void** out() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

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

void FreeMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt->cbFormat) CoTaskMemFree(pmt->pbFormat);
  if (pmt->pUnk) pmt->pUnk->Release();
  CoTaskMemFree(pmt);
}

TEST_F(RuntimeTest, GivesAFilterGraphAndAFileSource) {
  ComPtr<IGraphBuilder> graph;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.out()));
  EXPECT_NE(nullptr, graph.p);

  ComPtr<IBaseFilter> source;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, source.out()));
  EXPECT_NE(nullptr, source.p);
}

TEST_F(RuntimeTest, FileSourceReadsAnMp3AsAnMpegAudioStream) {
  const std::vector<BYTE> expected = ReadWholeFile(ZARVENT_EXAMPLE_MP3);
  ASSERT_GT(expected.size(), 4u) << "cannot read the example file";

  ComPtr<IBaseFilter> source;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, source.out()));
  ComPtr<IFileSourceFilter> file;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, file.out()));
  ASSERT_EQ(S_OK, file->Load(ZARVENT_EXAMPLE_MP3, nullptr));

  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, source->EnumPins(&pins.p));
  ComPtr<IPin> pin;
  ASSERT_EQ(S_OK, pins->Next(1, &pin.p, nullptr));

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, pin->EnumMediaTypes(&types.p));
  bool offersMpegAudioStream = false;
  AM_MEDIA_TYPE* pmt = nullptr;
  while (types->Next(1, &pmt, nullptr) == S_OK) {
    offersMpegAudioStream |= IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) &&
                             IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio);
    FreeMediaType(pmt);
  }
  EXPECT_TRUE(offersMpegAudioStream);

  ComPtr<IAsyncReader> reader;
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IAsyncReader, reader.out()));
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(static_cast<LONGLONG>(expected.size()), total);

  BYTE head[4] = {};
  ASSERT_EQ(S_OK, reader->SyncRead(0, sizeof head, head));
  EXPECT_EQ(0, memcmp(head, expected.data(), sizeof head));

  // A read that runs past the end gives what there is and says so.
  BYTE tail[8] = {};
  EXPECT_EQ(S_FALSE, reader->SyncRead(total - 4, sizeof tail, tail));
  EXPECT_EQ(0, memcmp(tail, expected.data() + expected.size() - 4, 4));
}

}  // namespace

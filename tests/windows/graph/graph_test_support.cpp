/*
 * Fixture code that gives each graph test its own COM apartment, loaded module and filter, then
 * builds a graph and plays it to the end. BuildGraph leaves the file's bytes and frame index in
 * members. FrameBytes turns these into the expected stream, which tests compare with the recorded
 * samples joined by Concatenated.
 */
#include "tests/windows/graph/graph_test_support.h"

#include "tools/windows/graph/paths.h"
#include "tests/windows/graph/graph_helpers.h"

void GraphTest::SetUp() {
  // S_FALSE would mean COM was already initialised on this thread, so only S_OK passes.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const std::wstring module = ModulePathFromEnvironment();
  ASSERT_FALSE(module.empty()) << "ZARVENT_MODULE is not set";
  ASSERT_EQ(S_OK, m_Module.Load(module)) << Utf8(module);
}

// The graph goes first, since COM objects must be released before CoUninitialize.
void GraphTest::TearDown() {
  m_Graph.Teardown();
  CoUninitialize();
}

// EXPECT, because ASSERT needs a void function; callers check the pointer instead.
CComPtr<IBaseFilter> GraphTest::NewFilter() {
  CComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, m_Module.CreateFilter(&filter));
  return filter;
}

void GraphTest::BuildGraph(const std::wstring& path) {
  m_File = ReadFileBytes(path);
  ASSERT_FALSE(m_File.empty()) << "cannot read " << Utf8(path);
  CComPtr<IBaseFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  ASSERT_EQ(S_OK, m_Graph.Build(filter.Get(), path)) << Utf8(path);
  CComPtr<IAsyncReader> reader;
  ASSERT_EQ(S_OK, m_Graph.SourceReader(&reader));
  ASSERT_EQ(S_OK, ReadStreamReference(reader.Get(), &m_Facts, &m_Frames));
  ASSERT_FALSE(m_Frames.empty());
}

// Leaves m_File, m_Facts and m_Frames untouched.
void GraphTest::ConnectFileOnly(const std::wstring& path) {
  CComPtr<IBaseFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  ASSERT_EQ(S_OK, m_Graph.Create(filter.Get()));
  ASSERT_EQ(S_OK, m_Graph.ConnectFile(path)) << Utf8(path);
}

void GraphTest::RunToCompletion() {
  // S_FALSE: the renderer finishes its transition once a sample arrives.
  const HRESULT hr = m_Graph.Run();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  ASSERT_EQ(S_OK, m_Graph.WaitForCompletion(kCompletionTimeoutMs));
}

std::vector<BYTE> FrameBytes(const std::vector<BYTE>& file, const std::vector<IndexedFrame>& frames,
                             size_t first, size_t last) {
  std::vector<BYTE> bytes;
  for (size_t i = first; i < last && i < frames.size(); ++i) {
    const IndexedFrame& f = frames[i];
    // With 1000 bytes, a frame at 800 of length 200 is kept; length 201 ends the loop.
    if (f.llPosition + f.lLength > LONGLONG(file.size())) break;  // cut off: not delivered
    bytes.insert(bytes.end(), file.begin() + f.llPosition, file.begin() + f.llPosition + f.lLength);
  }
  return bytes;
}

// Sample boundaries vanish, so comparisons ignore how frames were grouped.
std::vector<BYTE> Concatenated(const std::vector<RecordedSample>& samples) {
  std::vector<BYTE> bytes;
  for (const RecordedSample& s : samples) bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
  return bytes;
}

// What the graph tests share: COM for each test, the filter from the module
// file, a graph built for one file, and the frames the parser should index.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/graph/graph_files.h"
#include "tools/windows/graph/filter_module.h"
#include "tools/windows/graph/playback_graph.h"
#include "tools/windows/graph/stream_reference.h"
#include "tests/windows/graph/graph_helpers.h"

// Bounds on every wait, so that a hang fails the test instead of CTest's
// time-out ending the program.
const DWORD kCompletionTimeoutMs = 30000;
const DWORD kSampleTimeoutMs = 10000;

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new filter from the module.
  CComPtr<IBaseFilter> NewFilter();
  // The graph for this file with a new filter in it; the reference frames
  // read through the graph's own source.
  void BuildGraph(const std::wstring& path);
  // The graph with a new filter in it and this file's source connected to
  // it; the filter's output is left free.
  void ConnectFileOnly(const std::wstring& path);
  // Runs and waits for EC_COMPLETE.
  void RunToCompletion();

  FilterModule m_Module;
  CPlaybackTestGraph m_Graph;
  std::vector<BYTE> m_File;
  StreamInfo m_Facts = {};
  std::vector<IndexedFrame> m_Frames;
};

// The bytes of frames [first, last) as the file holds them, back to back.
std::vector<BYTE> FrameBytes(const std::vector<BYTE>& file, const std::vector<IndexedFrame>& frames,
                             size_t first, size_t last);
std::vector<BYTE> Concatenated(const std::vector<RecordedSample>& samples);

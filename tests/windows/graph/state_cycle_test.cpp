// The graph taken through its states and its input reconnected to another
// file: every transition returns, every run ends in EC_COMPLETE, nothing is
// left behind, and the module may unload once the graph is gone.
#include "tests/windows/graph/graph_test_support.h"

#include <algorithm>
#include <cstring>

#include <tlhelp32.h>

#include "tools/windows/graph/paths.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

const char* const kFile = "stereo-44k-cbr";

class StateCycleTest : public GraphTest {
 protected:
  void ExpectState(OAFilterState expected) {
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, m_Graph.State(&state));
    EXPECT_EQ(expected, state);
  }
  void StartRun() {
    const HRESULT hr = m_Graph.Run();
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  }
  // Every sample holds whole frames of the file, back to back.
  void ExpectWholeFrames(const std::vector<RecordedSample>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
      const std::vector<BYTE>& bytes = samples[i].bytes;
      if (bytes.empty()) continue;
      size_t first = 0;
      while (first < m_Frames.size() &&
             (m_Frames[first].llPosition + 4 > LONGLONG(m_File.size()) ||
              memcmp(&m_File[m_Frames[first].llPosition], bytes.data(), 4) != 0 ||
              FrameBytes(m_File, m_Frames, first, m_Frames.size()).size() < bytes.size() ||
              memcmp(&m_File[m_Frames[first].llPosition], bytes.data(), bytes.size()) != 0))
        ++first;
      EXPECT_LT(first, m_Frames.size()) << "sample " << i << " is not a run of the file's frames";
    }
  }
};

TEST_F(StateCycleTest, RunPauseStopAndRunAgainEndInCompletion) {
  BuildGraph(GraphDataFile(kFile));
  m_Graph.Recorder().SetDelayPerSample(20);
  StartRun();
  ASSERT_TRUE(m_Graph.Recorder().WaitForCount(2, kSampleTimeoutMs));
  ASSERT_EQ(S_OK, m_Graph.Pause());
  ExpectState(State_Paused);
  StartRun();
  ExpectState(State_Running);
  ASSERT_TRUE(m_Graph.Recorder().WaitForCount(4, kSampleTimeoutMs));
  ASSERT_EQ(S_OK, m_Graph.Stop());
  ExpectState(State_Stopped);
  const size_t stoppedAt = m_Graph.Recorder().Count();
  m_Graph.Recorder().SetDelayPerSample(0);
  StartRun();
  ASSERT_EQ(S_OK, m_Graph.WaitForCompletion(kCompletionTimeoutMs));
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_GT(samples.size(), stoppedAt);
  ExpectWholeFrames(samples);
  // Pause and run again go on where the stream was.
  for (size_t i = 1; i < stoppedAt; ++i) {
    EXPECT_FALSE(samples[i].bDiscontinuity) << "sample " << i;
    EXPECT_EQ(samples[i - 1].llMediaStop, samples[i].llMediaStart) << "sample " << i;
  }
  // After a stop the runtime's graph seeks back to its start position (0
  // here) before it runs: the filter restarts there with a discontinuity,
  // rather than going on at the frame where it stopped.
  EXPECT_TRUE(samples[stoppedAt].bDiscontinuity);
  EXPECT_EQ(0, samples[stoppedAt].llMediaStart);
  const std::vector<RecordedSample> rerun(samples.begin() + stoppedAt, samples.end());
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()), Concatenated(rerun));
  // The run after the stop reaches the stream's last frame.
  const std::vector<BYTE> last = FrameBytes(m_File, m_Frames, m_Frames.size() - 1, m_Frames.size());
  ASSERT_GE(samples.back().bytes.size(), last.size());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), samples.back().bytes.end() - last.size()));
}

// Threads of this process; the runtime counts no handles
// (GetProcessHandleCount answers 0), but it lists threads.
size_t ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

TEST_F(StateCycleTest, RunningAgainAfterAStopStartsAtTheLastSeek) {
  BuildGraph(GraphDataFile(kFile));
  const REFERENCE_TIME seek = 25000000;
  ASSERT_EQ(S_OK, m_Graph.SeekTo(seek));
  RunToCompletion();
  ASSERT_EQ(S_OK, m_Graph.Stop());
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, m_Graph.Seeking()->GetCurrentPosition(&current));
  EXPECT_EQ(seek, current) << "the graph's position after the stop";
  const size_t firstRun = m_Graph.Recorder().Count();
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_GT(samples.size(), firstRun);
  EXPECT_TRUE(samples[firstRun].bDiscontinuity);
  EXPECT_EQ(seek, samples[firstRun].llMediaStart);
  EXPECT_EQ(0, samples[firstRun].rtStart);
}

TEST_F(StateCycleTest, RepeatedCyclesLeaveNoThreadsBehind) {
  BuildGraph(GraphDataFile(kFile));
  auto cycle = [&] {
    ASSERT_EQ(S_OK, m_Graph.SeekTo(0));
    StartRun();
    ASSERT_EQ(S_OK, m_Graph.WaitForCompletion(kCompletionTimeoutMs));
    ASSERT_EQ(S_OK, m_Graph.Pause());
    ASSERT_EQ(S_OK, m_Graph.Stop());
  };
  cycle();  // the runtime's own threads come into being here
  const size_t before = ThreadCount();
  ASSERT_GT(before, 0u);
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(before, ThreadCount());
}

TEST_F(StateCycleTest, ReconnectingTheInputToAnotherFilePlaysThatFile) {
  BuildGraph(GraphDataFile(kFile));
  RunToCompletion();
  ASSERT_EQ(S_OK, m_Graph.Stop());
  ASSERT_EQ(S_OK, m_Graph.DisconnectFile());

  const std::wstring other = ExampleFile();
  ASSERT_EQ(S_OK, m_Graph.ConnectFile(other));
  m_File = ReadFileBytes(other);
  CComPtr<IAsyncReader> reader;
  ASSERT_EQ(S_OK, m_Graph.SourceReader(&reader));
  ASSERT_EQ(S_OK, ReadStreamReference(reader.Get(), &m_Facts, &m_Frames));
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_Graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(m_Facts.rtDuration, duration);

  m_Graph.Recorder().Clear();
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()), Concatenated(samples));
  EXPECT_TRUE(samples.front().bDiscontinuity);
  EXPECT_EQ(0, samples.front().llMediaStart);
}

TEST_F(StateCycleTest, ModuleMayUnloadOnceTheGraphIsReleased) {
  BuildGraph(GraphDataFile(kFile));
  RunToCompletion();
  EXPECT_EQ(S_FALSE, ModuleCanUnloadNow(ModulePathFromEnvironment())) << "while the graph holds the filter";
  m_Graph.Teardown();
  EXPECT_EQ(S_OK, ModuleCanUnloadNow(ModulePathFromEnvironment()));
}

}  // namespace

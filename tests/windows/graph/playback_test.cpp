// One file played through the runtime's graph: File Source (Async) -> the
// filter -> Sample Grabber -> Null Renderer, run to EC_COMPLETE. What the
// grabber saw must be the file's frames, whole and in order, stamped from 0.
#include "tests/windows/graph/graph_test_support.h"

#include <mmreg.h>

#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

const char* const kFiles[] = {"example", "stereo-44k-cbr", "mono-22k-id3v1", "mono-8k",
                              "stereo-48k-vbr"};

std::wstring FileNamed(const char* name) {
  return std::string(name) == "example" ? ExampleFile() : GraphDataFile(name);
}

class PlaybackTest : public GraphTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlaybackTest, DeliversEveryFrameOnceInOrder) {
  BuildGraph(FileNamed(GetParam()));
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()), Concatenated(samples));
}

TEST_P(PlaybackTest, SamplesHoldWholeFramesUpToTheBufferSize) {
  BuildGraph(FileNamed(GetParam()));
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  size_t frame = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    LONG taken = 0;
    while (frame < m_Frames.size() && taken + m_Frames[frame].lLength <= LONG(samples[i].bytes.size()))
      taken += m_Frames[frame++].lLength;
    ASSERT_EQ(LONG(samples[i].bytes.size()), taken) << "sample " << i << " ends inside a frame";
    EXPECT_LE(taken, 8000) << "sample " << i;
    // A sample is closed only by a frame that no longer fits, or the end.
    if (frame < m_Frames.size() && i + 1 < samples.size()) {
      EXPECT_GT(taken + m_Frames[frame].lLength, 8000) << "sample " << i;
    }
  }
}

TEST_P(PlaybackTest, TimesRunOnFromZeroAndOnlyTheFirstIsADiscontinuity) {
  BuildGraph(FileNamed(GetParam()));
  RunToCompletion();
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_FALSE(samples.empty());
  REFERENCE_TIME expectedStart = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const RecordedSample& s = samples[i];
    ASSERT_EQ(S_OK, s.hrTime) << "sample " << i;
    ASSERT_EQ(S_OK, s.hrMediaTime) << "sample " << i;
    EXPECT_EQ(expectedStart, s.llMediaStart) << "sample " << i;
    EXPECT_LE(s.llMediaStart, s.llMediaStop) << "sample " << i;
    EXPECT_EQ(s.llMediaStart, s.rtStart) << "sample " << i;
    EXPECT_EQ(s.llMediaStop, s.rtStop) << "sample " << i;
    EXPECT_EQ(i == 0, s.bDiscontinuity) << "sample " << i;
    EXPECT_TRUE(s.bSyncPoint) << "sample " << i;
    EXPECT_FALSE(s.bPreroll) << "sample " << i;
    expectedStart = s.llMediaStop;
  }
  // Each sample's duration is summed and truncated on its own: the last end
  // differs from the index's duration by at most one unit per sample.
  const REFERENCE_TIME lag = m_Facts.rtDuration - samples.back().llMediaStop;
  EXPECT_LE(lag < 0 ? -lag : lag, REFERENCE_TIME(samples.size()));
}

TEST_P(PlaybackTest, ConnectsWithTheNineteenByteMp3Format) {
  BuildGraph(FileNamed(GetParam()));
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, m_Graph.OutputType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, mt.majortype));
  EXPECT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, mt.formattype));
  EXPECT_EQ(DWORD(WAVE_FORMAT_MPEGLAYER3), mt.subtype.Data1);
  ASSERT_EQ(19u, mt.cbFormat);
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  EXPECT_EQ(WAVE_FORMAT_MPEGLAYER3, wfx->wFormatTag);
  EXPECT_EQ(m_Facts.nChannelCount, wfx->nChannels);
  EXPECT_EQ(DWORD(m_Facts.nSampleRate), wfx->nSamplesPerSec);
  EXPECT_EQ(1, wfx->cbSize);
  FreeMediaType(mt);
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackTest, ::testing::ValuesIn(kFiles));

}  // namespace

namespace {

// What a host gets from ConnectDirect for a file that holds no MP3: the
// File Source's pin offers its types, Zarvent's input refuses each with
// VFW_E_TYPE_NOT_ACCEPTED, and the runtime reports that none fitted.
TEST_F(GraphTest, AFileThatHoldsNoMp3IsRefusedWithNoAcceptableTypes) {
  wchar_t dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  const std::wstring path = std::wstring(dir) + L"zarvent-no-mp3.mp3";
  const std::string text(4000, 't');
  ASSERT_TRUE(WriteFileBytes(path, std::vector<BYTE>(text.begin(), text.end())));
  CComPtr<IBaseFilter> filter = NewFilter();
  ASSERT_EQ(S_OK, m_Graph.Create(filter.Get()));
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, m_Graph.ConnectFile(path));
  DeleteFileW(path.c_str());
}

}  // namespace

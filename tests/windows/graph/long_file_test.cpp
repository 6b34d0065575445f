// A long file in Wine's runtime: File Source (Async) -> Zarvent connected by
// hand, the frame index built on Zarvent's own thread while the graph plays.
// The files are made here, from the audio frames of an encoded file copied
// back to back to about 24 MB: a VBR one without a header frame (the
// duration is estimated from the bit rate until the index is complete) and
// a CBR one with an Info frame whose counts are the long file's (the
// estimate is exact from the start). What the frames were built of gives
// every expected figure: frames x 1152 / rate, each frame's place.
//
// Whether the index is still being built at a given call depends on how
// fast the runtime's source reads, so nothing here waits for it to be
// partial: each check holds whenever the index completes, and the figures
// seen on the way (GetAvailable, GetDuration) are checked as they come.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "parser/mpeg_audio_stream.h"
#include "tests/windows/graph/graph_test_support.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/stream_reference.h"

namespace {

const size_t kLongFileBytes = 24u << 20;
const LONGLONG kUnitsPerSecond = 10000000;
const LONG kSamplesPerFrame = 1152;  // both sources are MPEG-1

REFERENCE_TIME FramesTime(LONGLONG frames, LONG rate) {
  return frames * kSamplesPerFrame * kUnitsPerSecond / rate;
}

void PutBigEndian32(BYTE* p, ULONG v) {
  p[0] = BYTE(v >> 24);
  p[1] = BYTE(v >> 16);
  p[2] = BYTE(v >> 8);
  p[3] = BYTE(v);
}

struct LongFile {
  std::wstring path;
  std::vector<BYTE> bytes;
  std::vector<IndexedFrame> frames;  // as built, end times from the clock
  LONG lSampleRate = 0;
  REFERENCE_TIME rtDuration = 0;  // frames x 1152 / rate
};

// The header frame (Xing or Info) right before the first audio frame, from
// the sync word whose side information it follows (MPEG-1 stereo: 4 + 32
// bytes); empty when there is none.
std::vector<BYTE> HeaderFrameBefore(const std::vector<BYTE>& file, LONGLONG llFirstFrame) {
  const LONG kTagOffset = 36;
  for (LONGLONG p = llFirstFrame - kTagOffset - 4; p >= 0; --p) {
    const BYTE* b = file.data() + p + kTagOffset;
    if (file[size_t(p)] == 0xFF && (std::memcmp(b, "Info", 4) == 0 || std::memcmp(b, "Xing", 4) == 0))
      return std::vector<BYTE>(file.begin() + p, file.begin() + llFirstFrame);
  }
  return {};
}

class LongFileTest : public GraphTest {
 protected:
  void TearDown() override {
    GraphTest::TearDown();
    for (const std::wstring& path : m_Written) DeleteFileW(path.c_str());
  }

  // The audio frames of the encoded file `source` back to back until the
  // long file's size; in front, with bInfoFrame, the source's own header
  // frame with its frame and byte counts set to the long file's.
  void MakeLongFile(const char* source, bool bInfoFrame, LongFile* pFile) {
    BuildGraph(GraphDataFile(source));
    m_Graph.Teardown();
    ASSERT_FALSE(HasFatalFailure());
    pFile->lSampleRate = m_Facts.nSampleRate;
    std::vector<BYTE> header;
    if (bInfoFrame) {
      header = HeaderFrameBefore(m_File, m_Frames.front().llPosition);
      ASSERT_GE(header.size(), 52u) << source << " has no header frame before its first audio frame";
      ASSERT_EQ(0x3u, header[43] & 0x3u) << "its flags declare no frame and byte counts";
    }
    const std::vector<BYTE> one = FrameBytes(m_File, m_Frames, 0, m_Frames.size());
    std::vector<BYTE>& bytes = pFile->bytes;
    bytes = header;
    LONGLONG count = 0;
    while (bytes.size() < kLongFileBytes) {
      for (const IndexedFrame& f : m_Frames) {
        ++count;
        pFile->frames.push_back(IndexedFrame{LONGLONG(bytes.size()), f.lLength, FramesTime(count, pFile->lSampleRate)});
        bytes.insert(bytes.end(), m_File.begin() + f.llPosition, m_File.begin() + f.llPosition + f.lLength);
      }
    }
    ASSERT_EQ(one.size() * (pFile->frames.size() / m_Frames.size()), bytes.size() - header.size());
    if (bInfoFrame) {
      // The tag at 36: its flags at 40, then the frame count and the byte
      // count (the whole file: the header frame opens it).
      PutBigEndian32(bytes.data() + 44, ULONG(count));
      PutBigEndian32(bytes.data() + 48, ULONG(bytes.size()));
    }
    pFile->rtDuration = FramesTime(count, pFile->lSampleRate);
    const char* dir = std::getenv("ZARVENT_LONG_FILE_DIR");
    ASSERT_TRUE(dir) << "ZARVENT_LONG_FILE_DIR is not set";
    pFile->path = WindowsPath(std::string(dir) + "/long-" + source + (bInfoFrame ? "-info" : "") + ".mp3");
    ASSERT_TRUE(WriteFileBytes(pFile->path, bytes)) << Utf8(pFile->path);
    m_Written.push_back(pFile->path);
  }

  static CComPtr<IMediaSeeking> OutputSeeking(IPin* pOutput) {
    CComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(S_OK, pOutput->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Put())));
    return seeking;
  }

  // Polls GetAvailable and GetDuration until the index is complete (the
  // latest available reaching the exact duration), checking each pair as
  // it comes: the latest never goes back nor past the end, and while the
  // duration is not yet the exact one the index cannot have reached it.
  // false when the bound passed first.
  static bool WaitForWholeIndex(IMediaSeeking* pSeeking, REFERENCE_TIME rtExact) {
    LONGLONG last = 0;
    for (DWORD waited = 0; waited < kCompletionTimeoutMs; ++waited) {
      LONGLONG earliest = -1, latest = -1, duration = -1;
      EXPECT_EQ(S_OK, pSeeking->GetAvailable(&earliest, &latest));
      EXPECT_EQ(S_OK, pSeeking->GetDuration(&duration));
      EXPECT_EQ(0, earliest);
      EXPECT_GE(latest, last) << "GetAvailable went back";
      EXPECT_LE(latest, rtExact);
      if (duration != rtExact) {
        EXPECT_LT(latest, rtExact) << "the index is complete, the duration is not exact";
      }
      if (::testing::Test::HasFailure()) return false;
      last = latest;
      if (latest == rtExact && duration == rtExact) return true;
      Sleep(1);
    }
    return false;
  }

  // Takes the graph's events until code comes (true) or the bound passes.
  static bool WaitForEvent(IMediaEventEx* pEvents, LONG code, DWORD timeoutMs) {
    for (;;) {
      LONG got = 0;
      LONG_PTR p1 = 0, p2 = 0;
      if (pEvents->GetEvent(&got, &p1, &p2, timeoutMs) != S_OK) return false;
      pEvents->FreeEventParams(got, p1, p2);
      if (got == code) return true;
    }
  }

  // Whether code is among the events queued now.
  static bool EventQueued(IMediaEventEx* pEvents, LONG code) {
    bool found = false;
    LONG got = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (pEvents->GetEvent(&got, &p1, &p2, 0) == S_OK) {
      pEvents->FreeEventParams(got, p1, p2);
      found = found || got == code;
    }
    return found;
  }

  // The estimate a connection to the file gives, from the parser's own code
  // on the reader of the graph's source: the frames the first window held,
  // the same whenever it is asked.
  static REFERENCE_TIME ConnectionEstimate(IPin* pSourceOutput) {
    CComPtr<IAsyncReader> reader;
    EXPECT_EQ(S_OK, pSourceOutput->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Put())));
    if (!reader) return -1;
    ReaderHolder holder(reader.Get());
    CMpegAudioStream stream(&holder);
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_MPEG1Audio;
    if (stream.CheckInputType(&type) != S_OK || !stream.StartFrameIndex()) return -1;
    const REFERENCE_TIME estimate = stream.ConnectDuration().rtDuration;
    stream.WaitForIndex();
    return estimate;
  }

  std::vector<std::wstring> m_Written;
};

// How the parser's output reaches the PCM sink: through the MP3 Decoder
// DMO connected by hand, or by intelligent connect from the output pin
// (the runtime picks the MPEG Layer-3 Decoder). The DMO takes a page fault
// in its ProcessOutput on the VBR frames copied back to back (past about
// 1 MB, whichever Zarvent delivers them): the VBR case is rendered.
enum class Route { kMp3DecoderDmo, kRendered };

struct DecodeCase {
  const char* name;
  const char* source;
  bool bInfoFrame;
  Route route;
  bool bEstimateDiffers;  // the connection's duration is an estimate the index corrects
};

class LongFileDecodeTest : public LongFileTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(LongFileDecodeTest, TheFirstSampleComesAndTheDurationEndsExact) {
  const DecodeCase& c = GetParam();
  LongFile file;
  ASSERT_NO_FATAL_FAILURE(MakeLongFile(c.source, c.bInfoFrame, &file));
  CComPtr<IBaseFilter> parser = NewFilter();
  ASSERT_TRUE(parser);
  CDecodeTestGraph graph;
  ASSERT_EQ(S_OK, graph.Create(parser.Get(), file.path));
  CComPtr<IMediaSeeking> seeking = OutputSeeking(graph.ParserOutput());
  ASSERT_TRUE(seeking);
  LONGLONG atConnect = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&atConnect));

  if (c.route == Route::kRendered) {
    ASSERT_EQ(S_OK, graph.Render());
  } else {
    CComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CreateMp3DecoderDmo(&decoder));
    ASSERT_EQ(S_OK, graph.ConnectThrough(decoder.Get(), L"MP3 Decoder DMO", nullptr));
  }
  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(S_OK, graph.Graph()->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(events.Put())));
  const HRESULT hrRun = graph.Run();
  ASSERT_TRUE(hrRun == S_OK || hrRun == S_FALSE) << std::hex << hrRun;
  // The first sample reaches the decoder and its PCM the sink.
  for (DWORD waited = 0; graph.Sink()->PcmBytes() == 0 && waited < kSampleTimeoutMs; ++waited) Sleep(1);
  EXPECT_GT(graph.Sink()->PcmBytes(), 0u) << "no PCM came";

  EXPECT_TRUE(WaitForWholeIndex(seeking.Get(), file.rtDuration));
  if (c.bEstimateDiffers) {
    EXPECT_TRUE(WaitForEvent(events.Get(), EC_LENGTH_CHANGED, kCompletionTimeoutMs)) << "no EC_LENGTH_CHANGED";
  } else {
    EXPECT_EQ(file.rtDuration, atConnect) << "the Info frame's count is not the duration";
    EXPECT_FALSE(EventQueued(events.Get(), EC_LENGTH_CHANGED)) << "the length changed";
  }
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(file.rtDuration, duration);
  EXPECT_EQ(S_OK, graph.Stop());

  if (c.bEstimateDiffers) {
    // The connection's figure was the estimate, which differs from the
    // exact duration for this file: unless the index was complete before
    // the first GetDuration (then the length change was on its way).
    const REFERENCE_TIME estimate = ConnectionEstimate(graph.SourceOutput());
    EXPECT_NE(file.rtDuration, estimate) << "the file does not tell the estimate from the exact duration";
    if (atConnect != file.rtDuration) {
      EXPECT_EQ(estimate, atConnect);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongFileDecodeTest,
                         ::testing::Values(DecodeCase{"VbrWithoutHeaderFrameRendered", "stereo-48k-vbr", false,
                                                      Route::kRendered, true},
                                           DecodeCase{"CbrWithInfoFrameThroughTheDmo", "stereo-44k-cbr", true,
                                                      Route::kMp3DecoderDmo, false}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST_F(LongFileTest, AnInfoFrameGivesTheExactDurationAtOnceAndASeekPastTheIndexLandsOnItsFrame) {
  LongFile file;
  ASSERT_NO_FATAL_FAILURE(MakeLongFile("stereo-44k-cbr", true, &file));
  CComPtr<IBaseFilter> parser = NewFilter();
  ASSERT_TRUE(parser);
  ASSERT_EQ(S_OK, m_Graph.Create(parser.Get()));
  ASSERT_EQ(S_OK, m_Graph.ConnectFile(file.path));
  CComPtr<IMediaSeeking> seeking = OutputSeeking(m_Graph.ParserOutput());
  ASSERT_TRUE(seeking);
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(file.rtDuration, duration) << "the Info frame's count is not the duration";
  ASSERT_EQ(S_OK, m_Graph.ConnectOutput());

  // A minute before the end, inside a frame, while the index has read
  // little more than its first window.
  const REFERENCE_TIME t = file.rtDuration - 60 * kUnitsPerSecond + 1234;
  ASSERT_EQ(S_OK, m_Graph.SeekTo(t));
  const HRESULT hrRun = m_Graph.Control()->Run();
  ASSERT_TRUE(hrRun == S_OK || hrRun == S_FALSE) << std::hex << hrRun;
  ASSERT_TRUE(m_Graph.Recorder().WaitForCount(1, kSampleTimeoutMs)) << "no sample after the seek";
  const RecordedSample first = m_Graph.Recorder().Samples().front();
  const IndexedFrame& frame = file.frames[FrameForTime(file.frames, t)];
  EXPECT_EQ(t, first.llMediaStart);
  EXPECT_EQ(0, first.rtStart);
  EXPECT_TRUE(first.bDiscontinuity);
  ASSERT_LE(frame.llPosition + first.lLength, LONGLONG(file.bytes.size()));
  EXPECT_EQ(std::vector<BYTE>(file.bytes.begin() + frame.llPosition,
                              file.bytes.begin() + frame.llPosition + first.lLength),
            first.bytes)
      << "the sample does not start at the frame that holds the time";

  EXPECT_TRUE(WaitForWholeIndex(seeking.Get(), file.rtDuration));
  // The estimate was exact: the length never changed.
  EXPECT_FALSE(EventQueued(m_Graph.Events(), EC_LENGTH_CHANGED));
  EXPECT_EQ(S_OK, m_Graph.Stop());
}

TEST_F(LongFileTest, AStopWhileIndexingHoldsTheIndexAndAPauseLetsItGoOn) {
  LongFile file;
  ASSERT_NO_FATAL_FAILURE(MakeLongFile("stereo-44k-cbr", true, &file));
  CComPtr<IBaseFilter> parser = NewFilter();
  ASSERT_TRUE(parser);
  ASSERT_EQ(S_OK, m_Graph.Build(parser.Get(), file.path));
  CComPtr<IMediaSeeking> seeking = OutputSeeking(m_Graph.ParserOutput());
  ASSERT_TRUE(seeking);
  const HRESULT hrRun = m_Graph.Control()->Run();
  ASSERT_TRUE(hrRun == S_OK || hrRun == S_FALSE) << std::hex << hrRun;
  ASSERT_TRUE(m_Graph.Recorder().WaitForCount(1, kSampleTimeoutMs));
  ASSERT_EQ(S_OK, m_Graph.Stop());
  // Stopped, the index is held at its next read: the window it was reading
  // may still be added, then nothing while the graph stays stopped. A
  // window of 256 KiB holds at most 629 of these frames (417 bytes and
  // more), 16.4 s; the whole index takes the runtime's source a few reads
  // a millisecond.
  LONGLONG earliest = 0, atStop = 0, later = 0;
  ASSERT_EQ(S_OK, seeking->GetAvailable(&earliest, &atStop));
  Sleep(200);
  ASSERT_EQ(S_OK, seeking->GetAvailable(&earliest, &later));
  EXPECT_LE(later - atStop, FramesTime(262144 / 417 + 1, file.lSampleRate))
      << "the index went on while the graph was stopped";
  const HRESULT hrPause = m_Graph.Pause();
  ASSERT_TRUE(hrPause == S_OK || hrPause == S_FALSE) << std::hex << hrPause;
  EXPECT_TRUE(WaitForWholeIndex(seeking.Get(), file.rtDuration));
  EXPECT_EQ(S_OK, m_Graph.Stop());
}

TEST_F(LongFileTest, TheFilterTakenOutOfTheGraphWhileItIndexesGoesWithItsThread) {
  LongFile file;
  ASSERT_NO_FATAL_FAILURE(MakeLongFile("stereo-44k-cbr", true, &file));
  {
    CComPtr<IBaseFilter> parser = NewFilter();
    ASSERT_TRUE(parser);
    ASSERT_EQ(S_OK, m_Graph.Create(parser.Get()));
    // Right after the connection, while the index reads on.
    ASSERT_EQ(S_OK, m_Graph.ConnectFile(file.path));
    EXPECT_EQ(S_OK, m_Graph.Graph()->RemoveFilter(parser.Get()));
    m_Graph.Teardown();
  }
  // The last reference went: no object of the module is left, and the
  // index's thread went with the filter (a thread left reading would find
  // its filter gone).
  EXPECT_EQ(S_OK, ModuleCanUnloadNow(ModulePathFromEnvironment()));
  // The module still serves a filter that plays the file.
  CComPtr<IBaseFilter> again = NewFilter();
  ASSERT_TRUE(again);
  ASSERT_EQ(S_OK, m_Graph.Build(again.Get(), file.path));
  RunToCompletion();
  EXPECT_GT(m_Graph.Recorder().Count(), 0u);
}

}  // namespace

// What host programs do to the filter in the runtime's graph (File Source,
// Sample Grabber, Null Renderer): a seek or a Stop from the grabber's
// callback, which runs on the filter's streaming thread; the output
// connected from another thread while the input still indexes; the file cut
// shorter after it was indexed.
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/windows/graph/graph_test_support.h"
#include "tools/windows/graph/paths.h"
#include "tests/support/references.h"

namespace {

const char* const kFile = "stereo-44k-cbr";
const REFERENCE_TIME kSeekTime = 25000000;

using HostCallsTest = GraphTest;

CComPtr<IMediaSeeking> PinSeeking(IPin* pPin) {
  CComPtr<IMediaSeeking> seeking;
  pPin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Put()));
  return seeking;
}

TEST_F(HostCallsTest, ASeekFromTheSampleCallbackReturnsAtOnceAndTakesEffectAfterIt) {
  BuildGraph(GraphDataFile(kFile));
  CComPtr<IMediaSeeking> seeking = PinSeeking(m_Graph.ParserOutput());
  ASSERT_TRUE(seeking);
  std::atomic<HRESULT> hrSeek{E_FAIL};
  std::atomic<DWORD> msSeek{0};
  m_Graph.Recorder().CallInSampleCB([&](size_t n) {
    if (n != 2) return;
    REFERENCE_TIME t = kSeekTime;
    const DWORD start = GetTickCount();
    hrSeek = seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    msSeek = GetTickCount() - start;
  });
  RunToCompletion();
  m_Graph.Stop();
  m_Graph.Recorder().CallInSampleCB(nullptr);
  EXPECT_EQ(S_OK, hrSeek.load());
  EXPECT_LT(msSeek.load(), 1000u) << "the seek waited for the callback it was made in";
  const std::vector<RecordedSample> samples = m_Graph.Recorder().Samples();
  ASSERT_GT(samples.size(), 4u);
  EXPECT_TRUE(samples[3].bDiscontinuity);
  EXPECT_EQ(kSeekTime, samples[3].llMediaStart);
  EXPECT_EQ(0, samples[3].rtStart);
  const std::vector<RecordedSample> after(samples.begin() + 3, samples.end());
  EXPECT_EQ(FrameBytes(m_File, m_Frames, FrameForTime(m_Frames, kSeekTime), m_Frames.size()),
            Concatenated(after));
}

TEST_F(HostCallsTest, AStopOfTheFilterFromTheSampleCallbackReturnsAndEndsDelivery) {
  BuildGraph(GraphDataFile(kFile));
  CComPtr<IBaseFilter> parser;
  {
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, m_Graph.ParserOutput()->QueryPinInfo(&info));
    parser.Attach(info.pFilter);
  }
  // The graph's Run goes through its filters one at a time, downstream
  // first, and here may end on a thread of the graph's own after Run has
  // returned S_FALSE: the renderer runs, takes sample 0 and lets sample 1
  // come before the graph has run the parser. A Stop made then stops the
  // parser, and the graph's Run, when it reaches it, starts it again (a
  // stopped filter told to run pauses first), as it would any filter. So
  // the callback stops the parser only once the graph's Run has run it:
  // then no state change of the host's comes after the Stop.
  std::atomic<bool> parserRunning{false};
  std::atomic<HRESULT> hrStop{E_FAIL};
  std::atomic<bool> stopped{false};
  m_Graph.Recorder().CallInSampleCB([&](size_t n) {
    if (n != 1) return;
    for (int i = 0; i < 1000 && !parserRunning; ++i) Sleep(10);
    if (!parserRunning) return;
    hrStop = parser->Stop();
    stopped = true;
  });
  const HRESULT hr = m_Graph.Run();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  OAFilterState graphState = State_Stopped;
  EXPECT_EQ(S_OK, m_Graph.State(&graphState, 10000));
  EXPECT_EQ(State_Running, graphState);
  FILTER_STATE parserState = State_Stopped;
  for (int i = 0; i < 1000 && (parser->GetState(0, &parserState) != S_OK || parserState != State_Running); ++i)
    Sleep(10);
  ASSERT_EQ(State_Running, parserState) << "the graph's Run did not run the parser";
  parserRunning = true;
  for (int i = 0; i < 1000 && !stopped; ++i) Sleep(10);
  ASSERT_TRUE(stopped.load()) << "the Stop from the callback did not return";
  EXPECT_EQ(S_OK, hrStop.load());
  Sleep(200);
  EXPECT_EQ(2u, m_Graph.Recorder().Count()) << "a stopped filter delivered";
  m_Graph.Recorder().CallInSampleCB(nullptr);
  EXPECT_EQ(S_OK, m_Graph.Stop());
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, parser->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

// The types the parser's output pin offers, each as its format block.
std::vector<std::vector<BYTE>> OfferedFormats(IPin* pOut) {
  std::vector<std::vector<BYTE>> formats;
  CComPtr<IEnumMediaTypes> types;
  if (pOut->EnumMediaTypes(types.Put()) != S_OK) return formats;
  AM_MEDIA_TYPE* pmt = nullptr;
  ULONG fetched = 0;
  while (types->Next(1, &pmt, &fetched) == S_OK && fetched == 1) {
    formats.emplace_back(pmt->pbFormat, pmt->pbFormat + pmt->cbFormat);
    if (pmt->cbFormat) CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk) DropReference(pmt->pUnk);
    CoTaskMemFree(pmt);
  }
  return formats;
}

TEST_F(HostCallsTest, TheOutputAskedWhileTheInputIndexesAnswersNothingOrTheWholeStream) {
  // The graph connects the input (ConnectDirect) while another thread asks
  // the parser's output pin itself for its types and the graph for the
  // duration, as a host with the pins at hand does. A long file, so that
  // the index scan takes a while: the example's frames many times over.
  BuildGraph(GraphDataFile(kFile));
  const std::vector<BYTE> frames = FrameBytes(m_File, m_Frames, 0, m_Frames.size());
  std::vector<BYTE> longFile;
  for (int i = 0; i < 100; ++i) longFile.insert(longFile.end(), frames.begin(), frames.end());
  m_Graph.Teardown();
  wchar_t dir[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  const std::wstring path = std::wstring(dir) + L"zarvent-long-" + std::to_wstring(GetCurrentProcessId()) + L".mp3";
  ASSERT_TRUE(WriteFileBytes(path, longFile));

  // The answers of a connection made alone.
  ConnectFileOnly(path);
  const std::vector<std::vector<BYTE>> reference = OfferedFormats(m_Graph.ParserOutput());
  ASSERT_EQ(2u, reference.size());
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, PinSeeking(m_Graph.ParserOutput())->GetDuration(&duration));
  m_Graph.Teardown();

  int halfSeen = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    CComPtr<IBaseFilter> filter = NewFilter();
    ASSERT_TRUE(filter);
    ASSERT_EQ(S_OK, m_Graph.Create(filter.Get()));
    CComPtr<IPin> out;
    ASSERT_EQ(S_OK, filter->FindPin(L"Out", out.Put()));
    std::atomic<bool> inputDone{false};
    HRESULT hrInput = E_FAIL;
    std::thread input([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (round % 2) Sleep(1);
      hrInput = m_Graph.ConnectFile(path);
      inputDone = true;
      CoUninitialize();
    });
    CComPtr<IMediaSeeking> seeking = PinSeeking(out.Get());
    ASSERT_TRUE(seeking);
    do {
      for (const std::vector<BYTE>& f : OfferedFormats(out.Get()))
        if (f != reference[0] && f != reference[1]) ++halfSeen;
      LONGLONG d = 0;
      seeking->GetDuration(&d);
      if (d != duration && d != 0x3FFFFFFFFFFFFFFF) ++halfSeen;
    } while (!inputDone);
    input.join();
    ASSERT_EQ(S_OK, hrInput);
    EXPECT_EQ(reference, OfferedFormats(out.Get()));
    ASSERT_EQ(S_OK, m_Graph.ConnectOutput());
    LONGLONG d = 0;
    EXPECT_EQ(S_OK, m_Graph.Seeking()->GetDuration(&d));
    EXPECT_EQ(duration, d);
    m_Graph.Teardown();
  }
  EXPECT_EQ(0, halfSeen) << "the output pin offered a type made from a half-built index";
  DeleteFileW(path.c_str());
}

TEST_F(HostCallsTest, TheInputReconnectedToAnotherFormatReconnectsTheOutputWithTheNewType) {
  BuildGraph(GraphDataFile(kFile));
  RunToCompletion();
  ASSERT_EQ(S_OK, m_Graph.Stop());
  ASSERT_EQ(S_OK, m_Graph.DisconnectFile());
  const std::wstring other = GraphDataFile("mono-22k-id3v1");
  ASSERT_EQ(S_OK, m_Graph.ConnectFile(other));
  m_File = ReadFileBytes(other);
  CComPtr<IAsyncReader> reader;
  ASSERT_EQ(S_OK, m_Graph.SourceReader(&reader));
  ASSERT_EQ(S_OK, ReadStreamReference(reader.Get(), &m_Facts, &m_Frames));
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, m_Graph.OutputType(&mt)) << "the output was left unconnected";
  ASSERT_GE(mt.cbFormat, sizeof(WAVEFORMATEX));
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  EXPECT_EQ(22050u, wfx->nSamplesPerSec);
  EXPECT_EQ(1u, wfx->nChannels);
  if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) DropReference(mt.pUnk);
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_Graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(m_Facts.rtDuration, duration);
  m_Graph.Recorder().Clear();
  RunToCompletion();
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()), Concatenated(m_Graph.Recorder().Samples()));
}

// The file source lets no one else write the file it reads, so the cut is
// made from outside the runtime: cut_file_test.sh runs this test with
// ZARVENT_CUT_HANDSHAKE naming a directory, in which it has put cut.mp3;
// the test says "indexed", the script cuts the file in half with the
// system's truncate and says "cut".
TEST_F(HostCallsTest, AFileCutShorterWhileItPlaysEndsWithEcErrorAbortAndTheReadsError) {
  const char* handshake = std::getenv("ZARVENT_CUT_HANDSHAKE");
  if (handshake == nullptr) GTEST_SKIP() << "run by cut_file_test.sh (ctest host_calls_cut_file)";
  std::wstring dir = L"Z:";
  for (const char* c = handshake; *c; ++c) dir += *c == '/' ? L'\\' : wchar_t(*c);
  const std::wstring path = dir + L"\\cut.mp3";
  BuildGraph(path);
  const LONGLONG cut = LONGLONG(m_File.size() / 2);
  ASSERT_TRUE(WriteFileBytes(dir + L"\\indexed", std::vector<BYTE>(1, '1')));
  bool bCut = false;
  for (int i = 0; i < 3000 && !bCut; ++i) {
    bCut = GetFileAttributesW((dir + L"\\cut").c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!bCut) Sleep(10);
  }
  ASSERT_TRUE(bCut) << "the script did not cut the file";

  const HRESULT hr = m_Graph.Run();
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool aborted = false;
  for (int i = 0; i < 300 && !aborted; ++i) {
    if (m_Graph.Events()->GetEvent(&code, &p1, &p2, 100) != S_OK) continue;
    if (code == EC_ERRORABORT) {
      aborted = true;
      EXPECT_EQ(HRESULT(0x80070026), HRESULT(p1)) << std::hex << p1;
    }
    m_Graph.Events()->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(aborted) << "no EC_ERRORABORT";
  m_Graph.Stop();
  // Every frame that lies wholly before the cut, and nothing after it.
  std::vector<IndexedFrame> kept;
  for (const IndexedFrame& f : m_Frames)
    if (f.llPosition + f.lLength <= cut) kept.push_back(f);
  EXPECT_EQ(FrameBytes(m_File, kept, 0, kept.size()), Concatenated(m_Graph.Recorder().Samples()));
}

}  // namespace

// Connecting the input to a source and the output to a sink, end to end
// through the pins: probe, index, duration, the cursor at time 0, the output
// type, and the connections that are refused.
#include "parser/media_format.h"
#include "tests/filter/graph_fixture.h"
#include "tests/support/id3_tags.h"
#include "tests/support/references.h"
#include "tests/support/stream_peek.h"

namespace {

using mp3::StreamBytes;
using Connection = GraphTest;

LONGLONG Duration(IMediaSeeking* s) {
  LONGLONG v = -1;
  s->GetDuration(&v);
  return v;
}

TEST_F(Connection, InputConnectionProbesIndexesAndRestartsAtZero) {
  CMemorySource* src = NewSource(StreamBytes().Id3v2(257).Frames(kFrame, 100).Id3v1());
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  const CMpegAudioStream& st = Parser()->Stream();
  EXPECT_EQ(st.GetStreamInfo().llDataStart, 267);
  EXPECT_EQ(st.GetStreamInfo().nSampleRate, 44100);
  EXPECT_EQ(st.GetStreamInfo().rtDuration, FramesDuration(100));
  EXPECT_TRUE(st.IsIndexBuilt());
  // Restarted at 0: the cursor on the first frame, a discontinuity pending.
  ASSERT_NE(st.Cursor(), CFrameIndex::kNoFrame);
  EXPECT_EQ(st.Cursor(), 0);
  EXPECT_TRUE(StreamDiscontinuityPending(st));
  EXPECT_EQ(StreamRunningEnd(st), 0);
  // The duration reaches the output pin's seeking.
  EXPECT_EQ(Duration(chain->Seeking()), FramesDuration(100));
  LONGLONG stop = 0, cur = -1;
  chain->Seeking()->GetPositions(&cur, &stop);
  EXPECT_EQ(cur, 0);
  EXPECT_EQ(stop, FramesDuration(100));
  // The pin holds the source; no worker thread yet.
  IPin* peer = nullptr;
  ASSERT_EQ(chain->In()->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer, static_cast<IPin*>(src));
  DropReference(peer);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_NE(Puller().SampleAllocator(), nullptr);
  EXPECT_EQ(src->GetCounts().requestAllocator, 1);
}

TEST_F(Connection, OutputOffersTheFormatRecord) {
  // 100 frames: llDataEnd 41700 over the frames' samples' duration.
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  EXPECT_TRUE(Sink()->ConnectionMajorType() == MEDIATYPE_Audio);
  EXPECT_TRUE(Sink()->ConnectionSubtype() == MEDIASUBTYPE_ZarventMpegLayer3);
  const ULONG avg = ULONG(41700LL * 10000000 / FramesDuration(100));
  const std::vector<BYTE> expected = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                                      BYTE(avg), BYTE(avg >> 8), BYTE(avg >> 16), BYTE(avg >> 24),
                                      0x04, 0x00, 0x10, 0x00, 0x01, 0x00};
  std::vector<BYTE> format = Sink()->ConnectionFormat();
  ASSERT_EQ(format.size(), 19u);
  format.pop_back();  // the extra byte has no defined value
  EXPECT_EQ(format, expected);
  // The output pin negotiated its own allocator with the sink.
  EXPECT_NE(Sink()->NotifiedAllocator(), nullptr);
  // Connecting the output leaves the index and the cursor alone.
  EXPECT_EQ(Parser()->Stream().Cursor(), 0);
}

TEST_F(Connection, InputRefusals) {
  struct Case {
    const char* what;
    void (*configure)(CMemorySource*);
    StreamBytes bytes;
    HRESULT hr;
  };
  const Case cases[] = {
      {"pin without IAsyncReader", [](CMemorySource* s) { s->OmitAsyncReader(true); },
       StreamBytes().Frames(kFrame, 10), E_NOINTERFACE},
      {"allocator refused", [](CMemorySource* s) { s->RefuseAllocator(E_OUTOFMEMORY); },
       StreamBytes().Frames(kFrame, 10), E_OUTOFMEMORY},
      {"MPEG system stream", [](CMemorySource*) {},
       StreamBytes().Bytes({0x00, 0x00, 0x01, 0xBA}).Frames(kFrame, 10), VFW_E_TYPE_NOT_ACCEPTED},
      {"AAC ADTS", [](CMemorySource*) {}, StreamBytes().Bytes({0xFF, 0xF1, 0x50, 0x80}).Junk(400, 0),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"no frame header", [](CMemorySource*) {}, StreamBytes().Junk(70000, 0x20),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"MPEG-4 file with MP3-like frames",
       [](CMemorySource*) {}, StreamBytes().Bytes({0, 0, 0, 0x20, 'f', 't', 'y', 'p'}).Frames(kFrame, 10),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"wrong media type",
       [](CMemorySource* s) { s->SetOfferedType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio); },
       StreamBytes().Frames(kFrame, 10), VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemorySource* src = NewSource(c.bytes);
    c.configure(src);
    EXPECT_EQ(chain->ConnectSource(src), c.hr);
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(chain->In()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(src->Peer(), nullptr);
    // Nothing of the source is held: the reader went back with the failure.
    EXPECT_EQ(src->RefCount(), 2u);  // the test's and the chain's
    EXPECT_EQ(Puller().SampleAllocator(), nullptr);
    EXPECT_FALSE(Parser()->Stream().IsIndexBuilt());
    EXPECT_FALSE(Parser()->Stream().IsStreamAccepted());
    EXPECT_EQ(Duration(chain->Seeking()), 0x3FFFFFFFFFFFFFFF);
  }
  // After all that, a good source still connects.
  EXPECT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 10))), S_OK);
  EXPECT_EQ(Duration(chain->Seeking()), FramesDuration(10));
}

TEST_F(Connection, JunkBeforeTheFirstFrameAndTagsAfterTheLastConnect) {
  // Zeros with an AAC-looking word and a lone header in them, then the
  // stream, then an APEv2 footer: the frames between are the stream.
  const StreamBytes bytes = StreamBytes()
                                .Junk(300, 0)
                                .Bytes({0xFF, 0xF1, 0x50, 0x80})
                                .Junk(300, 0)
                                .Frames(kFrame, 1)
                                .Junk(20, 0)
                                .Frames(kFrame, 10)
                                .Append(id3::ApeV2Tag({{"Title", {'x'}}}, false));
  ASSERT_EQ(chain->ConnectSource(NewSource(bytes)), S_OK);
  const StreamInfo& info = Parser()->Stream().GetStreamInfo();
  EXPECT_EQ(info.llDataStart, 604 + 417 + 20);
  EXPECT_EQ(info.llDataEnd, 604 + 417 + 20 + 10 * 417);
  EXPECT_EQ(Duration(chain->Seeking()), FramesDuration(10));
  EXPECT_EQ(Parser()->Stream().GapCount(), 0);
}

TEST_F(Connection, InputRefusedWhileNotStoppedWithoutTouchingTheSource) {
  ASSERT_EQ(chain->Pause(), S_OK);
  CMemorySource* src = NewSource(StreamBytes().Frames(kFrame, 10));
  EXPECT_EQ(chain->ConnectSource(src), VFW_E_NOT_STOPPED);
  EXPECT_EQ(src->GetCounts().queryReader, 0);
  EXPECT_EQ(src->GetCounts().syncRead, 0);
  EXPECT_EQ(src->RefCount(), 2u);
  EXPECT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->ConnectSource(src), S_OK);
}

TEST_F(Connection, SecondSourceLeavesTheConnectionUntouched) {
  CMemorySource* first = NewSource(StreamBytes().Frames(kFrame, 100));
  ASSERT_EQ(chain->ConnectSource(first), S_OK);
  const LONG frames = Parser()->Stream().Index().Count();
  const FrameIndexEntry last = Parser()->Stream().Index().Last();
  IMemAllocator* alloc = Puller().SampleAllocator();
  const ULONG firstRefs = first->RefCount();

  CMemorySource* second = CMemorySource::Create(StreamBytes().Frames(kFrame, 10).bytes());
  EXPECT_EQ(second->Connect(chain->In(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(second->GetCounts().queryReader, 0);
  EXPECT_EQ(second->RefCount(), 1u);
  DropReference(second);

  EXPECT_EQ(Parser()->Stream().Index().Count(), frames);
  EXPECT_EQ(Parser()->Stream().Index().Last(), last);
  EXPECT_EQ(Puller().SampleAllocator(), alloc);
  EXPECT_EQ(first->RefCount(), firstRefs);
  EXPECT_EQ(Duration(chain->Seeking()), FramesDuration(100));
  // And the worker itself refuses a second reader.
  EXPECT_EQ(Puller().Connect(static_cast<IPin*>(first), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(Puller().SampleAllocator(), alloc);
}

TEST_F(Connection, OutputRefusedBeforeTheInputConnects) {
  CRecordingSink* sink = NewSink();
  // No type to offer: nothing to agree on.
  EXPECT_EQ(chain->ConnectSink(sink), VFW_E_NO_ACCEPTABLE_TYPES);
  // With a full type proposed the pin itself refuses.
  BYTE format[19] = {0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 1, 0, 0};
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_ZarventMpegLayer3;
  mt.formattype = FORMAT_WaveFormatEx;
  mt.cbFormat = sizeof(format);
  mt.pbFormat = format;
  EXPECT_EQ(chain->Out()->Connect(sink, &mt), E_UNEXPECTED);
  EXPECT_EQ(sink->Peer(), nullptr);
  IPin* peer = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(chain->Out()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

TEST_F(Connection, OutputRefusesAnInputPinOfItsOwnKind) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 10))), S_OK);
  // Another filter's output pin is no place to deliver to.
  CGraphChain other(&CMpegAudioParser::CreateInstance);
  EXPECT_TRUE(FAILED(chain->Out()->Connect(other.Out(), nullptr)));
  other.Teardown();
  EXPECT_TRUE(other.FilterDestroyed());
}

TEST_F(Connection, DisconnectWhileNotStoppedIsRefused) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  ASSERT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(chain->In()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(chain->Out()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(Parser()->Stream().IsIndexBuilt());
  // The connection stands and the stream plays to its end.
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()), StreamBytes().Frames(kFrame, 100).bytes());
  EXPECT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->DisconnectSource(), S_OK);
}

TEST_F(Connection, ReconnectionIndexesTheNewSource) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  // Disconnection released the index and the stream state.
  EXPECT_TRUE(Parser()->Stream().Index().Empty());
  EXPECT_FALSE(Parser()->Stream().IsStreamAccepted());
  EXPECT_EQ(Puller().SampleAllocator(), nullptr);

  // The output's type is the old stream's: it is let go first (an output
  // left connected would refuse this stream, ConnectionRace).
  ASSERT_EQ(chain->DisconnectSink(), S_OK);
  CMemorySource* next = NewSource(StreamBytes().Frames(mp3::kMpeg25_8k_8k_Mono, 4));
  ASSERT_EQ(chain->ConnectSource(next), S_OK);
  EXPECT_GT(next->GetCounts().syncRead, 0);  // probed and scanned afresh
  EXPECT_EQ(Duration(chain->Seeking()), 2880000);
  EXPECT_EQ(Parser()->Stream().GetStreamInfo().nSampleRate, 8000);
  EXPECT_EQ(Parser()->Stream().Cursor(), 0);
  // The sink connected again gets the new stream from its start.
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  const auto samples = Sink()->Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_EQ(samples[0].llMediaStart, 0);
  EXPECT_EQ(Delivered(samples), StreamBytes().Frames(mp3::kMpeg25_8k_8k_Mono, 4).bytes());
}

TEST_F(Connection, ConnectedPinsAnswerTypesFromTheStream) {
  CMemorySource* src = NewSource(StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 50));
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  const int reads = src->GetCounts().syncRead;
  // The accepted type is answered without reading again; others are refused.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  EXPECT_EQ(chain->In()->QueryAccept(&mt), S_OK);
  mt.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(chain->In()->QueryAccept(&mt), S_FALSE);
  EXPECT_EQ(src->GetCounts().syncRead, reads);
  // The output pin offers exactly two types, the 19-byte and the 30-byte
  // record, for a mono 22050 Hz stream.
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(chain->Out()->EnumMediaTypes(&e), S_OK);
  AM_MEDIA_TYPE* types[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(3, types, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  DropReference(e);
  const ULONG sizes[] = {19, 30};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(types[i]->majortype == MEDIATYPE_Audio);
    ASSERT_EQ(types[i]->cbFormat, sizes[i]);
    const BYTE* f = types[i]->pbFormat;
    EXPECT_EQ(f[2], 1);                                            // nChannels
    EXPECT_EQ(f[4] | f[5] << 8 | f[6] << 16 | f[7] << 24, 22050);  // nSamplesPerSec
    EXPECT_EQ(chain->Out()->QueryAccept(types[i]), S_OK);
    CoTaskMemFree(types[i]->pbFormat);
    CoTaskMemFree(types[i]);
  }
  // What an upstream filter sends the input pin changes nothing downstream.
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  EXPECT_EQ(chain->In()->EndOfStream(), S_OK);
  EXPECT_EQ(chain->In()->NewSegment(0, 100, 1.0), S_OK);
  EXPECT_TRUE(Sink()->Events().empty());
}

TEST_F(Connection, InputFlushWithoutDownstream) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 10))), S_OK);
  EXPECT_EQ(chain->In()->BeginFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(chain->In()->EndFlush(), VFW_E_NOT_CONNECTED);
}

}  // namespace

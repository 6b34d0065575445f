// The pins and the worker reach the parser through the filter's table of
// operations: a parser that overrides them sees every call, and failures it
// gives are what the state changes report.
#include <atomic>

#include "tests/filter/graph_fixture.h"
#include "tests/support/fault_allocator.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;

enum Op {
  kCheckInputType, kCheckTransform, kDecideBufferSize, kGetMediaType, kFillSample, kRestartAt,
  kStartStreaming, kStopStreaming, kAlterQuality, kSetMediaTypeIn, kSetMediaTypeOut,
  kCheckConnectIn, kCheckConnectOut, kBreakConnectIn, kBreakConnectOut, kCompleteConnectIn,
  kCompleteConnectOut, kReceive, kEndOfStream, kBeginFlush, kEndFlush, kOpCount
};

class CCountingParser : public CMpegAudioParser {
 public:
  static CUnknown* CALLBACK Create(IUnknown* pUnk, HRESULT*) {
    return new (std::nothrow) CCountingParser(pUnk);
  }
  explicit CCountingParser(IUnknown* pUnk) : CMpegAudioParser(pUnk) {}

  int Calls(Op op) const { return m_Calls[op]; }
  std::atomic<HRESULT> hrStartStreaming{S_OK};
  std::atomic<HRESULT> hrStopStreaming{S_OK};

  // Each call is counted before it is made, so a test that sees its effect
  // downstream also sees the count.
  HRESULT CheckInputType(const CMediaType* pmt) override {
    return Note(kCheckInputType), CMpegAudioParser::CheckInputType(pmt);
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return Note(kCheckTransform), CMpegAudioParser::CheckTransform(in, out);
  }
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    return Note(kDecideBufferSize), CMpegAudioParser::DecideBufferSize(a, p);
  }
  HRESULT GetMediaType(int i, CMediaType* pmt) override {
    return Note(kGetMediaType), CMpegAudioParser::GetMediaType(i, pmt);
  }
  HRESULT FillSample(IAsyncReader* r, IMediaSample* s) override {
    return Note(kFillSample), CMpegAudioParser::FillSample(r, s);
  }
  HRESULT RestartAt(REFERENCE_TIME t) override {
    return Note(kRestartAt), CMpegAudioParser::RestartAt(t);
  }
  HRESULT StartStreaming() override { return Note(kStartStreaming), hrStartStreaming.load(); }
  HRESULT StopStreaming() override { return Note(kStopStreaming), hrStopStreaming.load(); }
  HRESULT AlterQuality(Quality q) override {
    return Note(kAlterQuality), CMpegAudioParser::AlterQuality(q);
  }
  HRESULT SetMediaType(PIN_DIRECTION d, const CMediaType* pmt) override {
    return Note(d == PINDIR_INPUT ? kSetMediaTypeIn : kSetMediaTypeOut),
           CMpegAudioParser::SetMediaType(d, pmt);
  }
  HRESULT CheckConnect(PIN_DIRECTION d, IPin* p) override {
    return Note(d == PINDIR_INPUT ? kCheckConnectIn : kCheckConnectOut),
           CMpegAudioParser::CheckConnect(d, p);
  }
  HRESULT BreakConnect(PIN_DIRECTION d) override {
    return Note(d == PINDIR_INPUT ? kBreakConnectIn : kBreakConnectOut),
           CMpegAudioParser::BreakConnect(d);
  }
  HRESULT CompleteConnect(PIN_DIRECTION d, IPin* p) override {
    return Note(d == PINDIR_INPUT ? kCompleteConnectIn : kCompleteConnectOut),
           CMpegAudioParser::CompleteConnect(d, p);
  }
  HRESULT Receive(IMediaSample* s) override { return Note(kReceive), CMpegAudioParser::Receive(s); }
  HRESULT EndOfStream() override { return Note(kEndOfStream), CMpegAudioParser::EndOfStream(); }
  HRESULT BeginFlush() override { return Note(kBeginFlush), CMpegAudioParser::BeginFlush(); }
  HRESULT EndFlush() override { return Note(kEndFlush), CMpegAudioParser::EndFlush(); }

 private:
  void Note(Op op) { ++m_Calls[op]; }
  std::atomic<int> m_Calls[kOpCount] = {};
};

class OperationTable : public GraphTest {
 protected:
  void SetUp() override { chain.reset(new CGraphChain(&CCountingParser::Create)); }
  CCountingParser* Counting() const { return static_cast<CCountingParser*>(chain->Object()); }
  int Calls(Op op) const { return Counting()->Calls(op); }
};

TEST_F(OperationTable, ConnectionRunSeekAndStopGoThroughTheTable) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  EXPECT_GE(Calls(kCheckInputType), 1);
  EXPECT_GE(Calls(kCheckTransform), 1);  // the output pin's type check
  EXPECT_GE(Calls(kGetMediaType), 1);
  EXPECT_EQ(Calls(kDecideBufferSize), 2);  // the worker's request and the output allocator
  EXPECT_EQ(Calls(kCheckConnectIn), 1);
  EXPECT_EQ(Calls(kCheckConnectOut), 1);
  EXPECT_EQ(Calls(kSetMediaTypeIn), 1);
  EXPECT_EQ(Calls(kSetMediaTypeOut), 1);
  EXPECT_EQ(Calls(kCompleteConnectIn), 1);
  EXPECT_EQ(Calls(kCompleteConnectOut), 1);
  EXPECT_EQ(Calls(kRestartAt), 1);  // time 0 when the input connected

  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Calls(kStartStreaming), 1);
  EXPECT_EQ(Calls(kFillSample), 6);
  EXPECT_EQ(Calls(kReceive), 6);
  EXPECT_EQ(Calls(kEndOfStream), 1);
  EXPECT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(2, kWaitMs));
  EXPECT_EQ(Calls(kRestartAt), 2);
  EXPECT_EQ(Calls(kBeginFlush), 1);
  EXPECT_EQ(Calls(kEndFlush), 1);
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(Calls(kStopStreaming), 1);

  // Flushes sent to the input pin go downstream through the table too.
  EXPECT_EQ(chain->In()->BeginFlush(), S_OK);
  EXPECT_EQ(chain->In()->EndFlush(), S_OK);
  EXPECT_EQ(Calls(kBeginFlush), 2);
  EXPECT_EQ(Calls(kEndFlush), 2);
  IQualityControl* q = nullptr;
  ASSERT_EQ(chain->Out()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&q)), S_OK);
  EXPECT_EQ(q->Notify(chain->Filter(), Quality{}), S_OK);
  DropReference(q);
  EXPECT_EQ(Calls(kAlterQuality), 1);

  ASSERT_EQ(chain->DisconnectSink(), S_OK);
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  EXPECT_EQ(Calls(kBreakConnectOut), 1);
  EXPECT_EQ(Calls(kBreakConnectIn), 1);
}

TEST_F(OperationTable, FailedStartStreamingLeavesTheFilterStopped) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  Counting()->hrStartStreaming = E_OUTOFMEMORY;
  EXPECT_EQ(chain->Pause(), E_OUTOFMEMORY);
  EXPECT_EQ(chain->Run(), E_OUTOFMEMORY);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Calls(kFillSample), 0);
  Counting()->hrStartStreaming = S_OK;
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
}

TEST_F(OperationTable, FailedStopStreamingKeepsTheStateButStopsTheWorker) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  Counting()->hrStopStreaming = E_FAIL;
  EXPECT_EQ(chain->Stop(), E_FAIL);
  EXPECT_EQ(chain->State(), State_Running);
  EXPECT_FALSE(Puller().ThreadExists());
  Counting()->hrStopStreaming = S_OK;
  EXPECT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
}

using Activation = GraphTest;

TEST_F(Activation, OutputAllocatorThatCannotCommitLeavesNoWorker) {
  CFaultAllocator* faulty = CFaultAllocator::Create();
  ASSERT_NE(faulty, nullptr);
  CRecordingSink* sink = NewSink();
  sink->OfferAllocator(faulty);
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 100))), S_OK);
  ASSERT_EQ(chain->ConnectSink(sink), S_OK);
  EXPECT_EQ(sink->NotifiedAllocator(), static_cast<IMemAllocator*>(faulty));
  faulty->FailCommit(E_OUTOFMEMORY);
  EXPECT_EQ(chain->Pause(), E_OUTOFMEMORY);
  EXPECT_EQ(chain->State(), State_Stopped);
  // The input pin was activated first (its worker may have delivered a
  // little meanwhile); the failure must not leave that worker streaming
  // into a stopped filter.
  EXPECT_FALSE(Puller().ThreadExists());
  const int ends = Sink()->EndOfStreamCount();
  faulty->FailCommit(S_OK);
  EXPECT_TRUE(chain->RunToEnd(kWaitMs, ends + 1));
  ASSERT_EQ(chain->Stop(), S_OK);
  sink->OfferAllocator(nullptr);
  DropReference(faulty);
}

TEST_F(Activation, SourceAllocatorThatCannotCommitFailsThePause) {
  CFaultAllocator* faulty = CFaultAllocator::Create();
  ASSERT_NE(faulty, nullptr);
  CMemorySource* src = NewSource(StreamBytes().Frames(kFrame, 100));
  src->UseAllocator(faulty);
  ASSERT_EQ(chain->ConnectSource(src), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  EXPECT_EQ(Puller().SampleAllocator(), static_cast<IMemAllocator*>(faulty));
  faulty->FailCommit(VFW_E_SIZENOTSET);
  EXPECT_EQ(chain->Pause(), VFW_E_SIZENOTSET);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Sink()->SampleCount(), 0u);
  faulty->FailCommit(S_OK);
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  src->UseAllocator(nullptr);
  DropReference(faulty);
}

}  // namespace

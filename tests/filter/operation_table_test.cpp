// The pins and the worker reach the format through the filter: a format
// that counts its operations sees every call, the downstream pin sees every
// delivery and flush, and a start that fails leaves the filter stopped.
#include <atomic>

#include "module/class_id.h"
#include "tests/filter/graph_fixture.h"
#include "tests/support/fault_allocator.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using Event = CRecordingSink::EventKind;

enum Op {
  kCheckInput, kOfferMediaType, kDecideBuffers, kFill, kPlaceCursor, kBreakConnectIn,
  kBreakConnectOut, kCompleteConnectIn, kCompleteConnectOut, kPause, kStop, kOpCount
};

class CCounts {
 public:
  int Calls(Op op) const { return m_Calls[op]; }
  void Note(Op op) { ++m_Calls[op]; }

 private:
  std::atomic<int> m_Calls[kOpCount] = {};
};

// The MPEG audio stream, each operation of the format's contract counted
// before it is made, so a test that sees its effect downstream also sees
// the count.
class CCountingStream final : public CMpegAudioStream {
 public:
  CCountingStream(CReaderSource* pReaderSource, CCounts* pCounts)
      : CMpegAudioStream(pReaderSource), m_pCounts(pCounts) {}

  HRESULT CheckInput(const AM_MEDIA_TYPE* pmt) override {
    return m_pCounts->Note(kCheckInput), CMpegAudioStream::CheckInput(pmt);
  }
  HRESULT OfferMediaType(int i, CMediaType* pmt) override {
    return m_pCounts->Note(kOfferMediaType), CMpegAudioStream::OfferMediaType(i, pmt);
  }
  HRESULT DecideBuffers(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    return m_pCounts->Note(kDecideBuffers), CMpegAudioStream::DecideBuffers(a, p);
  }
  HRESULT Fill(IAsyncReader* r, IMediaSample* s) override {
    return m_pCounts->Note(kFill), CMpegAudioStream::Fill(r, s);
  }
  void PlaceCursor(REFERENCE_TIME t) override {
    m_pCounts->Note(kPlaceCursor);
    CMpegAudioStream::PlaceCursor(t);
  }

 private:
  CCounts* const m_pCounts;
};

// The generic filter over the counting stream, its connection steps and
// its state changes counted as well.
class CCountingFilter : public CParserFilterBase, private CReaderSource {
 public:
  static CUnknown* CALLBACK Create(IUnknown* pUnk, HRESULT*) {
    return new (std::nothrow) CCountingFilter(pUnk);
  }
  explicit CCountingFilter(IUnknown* pUnk)
      : CParserFilterBase(pUnk, CLSID_Zarvent, &m_Stream), m_Stream(this, &m_Counts) {}
  // The worker fills from m_Stream: it ends before the stream goes.
  ~CCountingFilter() override {
    if (m_pInPin != nullptr) m_pInPin->Inactive();
  }

  int Calls(Op op) const { return m_Counts.Calls(op); }

  HRESULT STDMETHODCALLTYPE Pause() override {
    return m_Counts.Note(kPause), CParserFilterBase::Pause();
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return m_Counts.Note(kStop), CParserFilterBase::Stop(); }
  HRESULT BreakConnect(PIN_DIRECTION d) override {
    return m_Counts.Note(d == PINDIR_INPUT ? kBreakConnectIn : kBreakConnectOut),
           CParserFilterBase::BreakConnect(d);
  }
  HRESULT CompleteConnect(PIN_DIRECTION d, IPin* p) override {
    return m_Counts.Note(d == PINDIR_INPUT ? kCompleteConnectIn : kCompleteConnectOut),
           CParserFilterBase::CompleteConnect(d, p);
  }

 private:
  HRESULT AcquireReader(IAsyncReader** ppReader) override {
    *ppReader = nullptr;
    if (m_pInPin != nullptr) m_pInPin->AcquireReader(ppReader);
    return *ppReader != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
  }

  CCounts m_Counts;
  CCountingStream m_Stream;
};

// A chain whose source hands out a fault allocator, so that a start can be
// made to fail where the source's allocator commits.
class FaultySourceTest : public GraphTest {
 protected:
  // Connects the source over the fault allocator, and a sink.
  void ConnectFaultySource() {
    faulty = CFaultAllocator::Create();
    ASSERT_NE(faulty, nullptr);
    src = NewSource(StreamBytes().Frames(kFrame, 100));
    src->UseAllocator(faulty);
    ASSERT_EQ(chain->ConnectSource(src), S_OK);
    ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  }
  // Once the allocator commits again: plays to the end, stops, and lets go.
  void RunToEndAndRelease() {
    faulty->FailCommit(S_OK);
    EXPECT_TRUE(chain->RunToEnd(kWaitMs));
    ASSERT_EQ(chain->Stop(), S_OK);
    ASSERT_EQ(chain->DisconnectSource(), S_OK);
    src->UseAllocator(nullptr);
    DropReference(faulty);
  }

  CFaultAllocator* faulty = nullptr;
  CMemorySource* src = nullptr;
};

class OperationTable : public FaultySourceTest {
 protected:
  void SetUp() override { chain.reset(new CGraphChain(&CCountingFilter::Create)); }
  CCountingFilter* Counting() const { return static_cast<CCountingFilter*>(chain->Object()); }
  CStreamPuller& CountingPuller() const { return Counting()->InputPin()->Puller(); }
  int Calls(Op op) const { return Counting()->Calls(op); }
  int Events(Event kind) const { return Sink()->CountOf(kind); }
};

TEST_F(OperationTable, ConnectionRunSeekAndStopGoThroughTheTable) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  // The input pin's type check, and the output pin's check that the input
  // is still accepted.
  EXPECT_GE(Calls(kCheckInput), 2);
  EXPECT_GE(Calls(kOfferMediaType), 1);
  EXPECT_EQ(Calls(kDecideBuffers), 2);  // the worker's request and the output allocator
  EXPECT_EQ(Calls(kCompleteConnectIn), 1);
  EXPECT_EQ(Calls(kCompleteConnectOut), 1);
  EXPECT_EQ(Calls(kPlaceCursor), 1);  // time 0 when the input connected

  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Calls(kPause), 1);
  EXPECT_EQ(Calls(kFill), 6);
  EXPECT_EQ(Sink()->SampleCount(), 6u);
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
  EXPECT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(Sink()->WaitForEndOfStream(2, kWaitMs));
  EXPECT_EQ(Calls(kPlaceCursor), 2);
  EXPECT_EQ(Events(Event::kBeginFlush), 1);
  EXPECT_EQ(Events(Event::kEndFlush), 1);
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(Calls(kStop), 1);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(CountingPuller().ThreadExists());

  // Flushes sent to the input pin go downstream too.
  EXPECT_EQ(chain->In()->BeginFlush(), S_OK);
  EXPECT_EQ(chain->In()->EndFlush(), S_OK);
  EXPECT_EQ(Events(Event::kBeginFlush), 2);
  EXPECT_EQ(Events(Event::kEndFlush), 2);
  IQualityControl* q = nullptr;
  ASSERT_EQ(chain->Out()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&q)), S_OK);
  EXPECT_EQ(q->Notify(chain->Filter(), Quality{}), S_OK);
  DropReference(q);

  ASSERT_EQ(chain->DisconnectSink(), S_OK);
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  EXPECT_EQ(Calls(kBreakConnectOut), 1);
  EXPECT_EQ(Calls(kBreakConnectIn), 1);
}

TEST_F(OperationTable, FailedStartLeavesTheFilterStopped) {
  ConnectFaultySource();
  faulty->FailCommit(E_OUTOFMEMORY);
  EXPECT_EQ(chain->Pause(), E_OUTOFMEMORY);
  EXPECT_EQ(chain->Run(), E_OUTOFMEMORY);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(CountingPuller().ThreadExists());
  EXPECT_EQ(Calls(kFill), 0);
  RunToEndAndRelease();
}

using Activation = FaultySourceTest;

TEST_F(Activation, OutputAllocatorThatCannotCommitLeavesNoWorker) {
  faulty = CFaultAllocator::Create();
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
  ConnectFaultySource();
  EXPECT_EQ(Puller().SampleAllocator(), static_cast<IMemAllocator*>(faulty));
  faulty->FailCommit(VFW_E_SIZENOTSET);
  EXPECT_EQ(chain->Pause(), VFW_E_SIZENOTSET);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  EXPECT_EQ(Sink()->SampleCount(), 0u);
  RunToEndAndRelease();
}

}  // namespace

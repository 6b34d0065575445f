// The filter whose index is built in the background from the first byte
// (IndexInBackground(true)) over a slow source, against the filter
// connected the usual way over a fast one, in graphs: what the sink
// receives while the index grows, the seeking answers and the graph's
// EC_LENGTH_CHANGED once it is complete, and seeks past the part indexed
// at that moment, made while stopped and while running. The parser's own
// comparison (tests/parser/background_comparison_test.cpp) runs every stream;
// these are the streams marked for a graph.
// (tests/filter/background_index_test.cpp has the background index's own
// graph tests on one long stream: the first sample, the duration, growth.)
#include <cctype>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/filter/graph_fixture.h"
#include "tests/support/event_graph.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/index_comparison.h"
#include "tests/support/paced_source.h"
#include "tests/support/stream_fixtures.h"

// GoogleTest names a case by its stream.
void PrintTo(const StreamFixture& f, std::ostream* os) { *os << f.name; }

namespace {

constexpr double kSlowBytesPerSecond = 32e6;
using Kind = CRecordingSink::EventKind;

// The stream of a chain's filter, which a test tells how to index before
// the input connects.
CMpegAudioStream& StreamOf(CGraphChain& c) {
  return const_cast<CMpegAudioStream&>(static_cast<CMpegAudioParser*>(c.Object())->Stream());
}

std::string CompareRecords(const CRecordingSink::SampleRecord& a, const CRecordingSink::SampleRecord& b) {
  RETURN_IF_DIFFERENT("data length", a.lActualLength, b.lActualLength);
  if (a.bytes != b.bytes) return "the bytes differ";
  RETURN_IF_DIFFERENT("time result", a.hrTime, b.hrTime);
  RETURN_IF_DIFFERENT("start", a.rtStart, b.rtStart);
  RETURN_IF_DIFFERENT("stop", a.rtStop, b.rtStop);
  RETURN_IF_DIFFERENT("media time result", a.hrMediaTime, b.hrMediaTime);
  RETURN_IF_DIFFERENT("media start", a.llMediaStart, b.llMediaStart);
  RETURN_IF_DIFFERENT("media stop", a.llMediaStop, b.llMediaStop);
  RETURN_IF_DIFFERENT("discontinuity", a.bDiscontinuity, b.bDiscontinuity);
  RETURN_IF_DIFFERENT("sync point", a.bSyncPoint, b.bSyncPoint);
  RETURN_IF_DIFFERENT("preroll", a.bPreroll, b.bPreroll);
  return "";
}

using Records = std::vector<CRecordingSink::SampleRecord>;

// count samples from a[fromA] and b[fromB] on.
std::string ComparePrefix(const Records& a, size_t fromA, const Records& b, size_t fromB, size_t count) {
  if (a.size() < fromA + count || b.size() < fromB + count) return "fewer samples than " + std::to_string(count);
  for (size_t n = 0; n < count; ++n) {
    const std::string d = CompareRecords(a[fromA + n], b[fromB + n]);
    if (!d.empty()) return "sample " + std::to_string(n) + ": " + d;
  }
  return "";
}

// The samples a[fromA...] against b[fromB...], all of them.
std::string CompareSamples(const Records& a, size_t fromA, const Records& b, size_t fromB) {
  RETURN_IF_DIFFERENT("samples", a.size() - fromA, b.size() - fromB);
  return ComparePrefix(a, fromA, b, fromB, a.size() - fromA);
}

// The first sample after the last flush: where the last seek's run begins.
size_t FirstAfterFlush(const std::vector<CRecordingSink::Event>& events) {
  size_t first = 0, n = 0;
  for (const auto& e : events) {
    if (e.kind == Kind::kSample) ++n;
    if (e.kind == Kind::kEndFlush) first = n;
  }
  return first;
}

int CountOf(const CEventGraph& graph, long lCode) {
  int n = 0;
  for (const CEventGraph::Event& e : graph.Events()) n += e.lCode == lCode ? 1 : 0;
  return n;
}

// B: a chain whose filter indexes in the background from the first byte,
// over a slow source, with a graph of its own for its events. The graph is
// made first, so that it goes last: the filter's threads may tell it of
// the duration until the filter's input lets go.
struct CBackgroundChain {
  CEventGraph graph;
  CGraphChain chain{&CMpegAudioParser::CreateInstance};
  CPacedSource* pSource = nullptr;  // the fixture's reference
};

// The fixture's chain stands for the usual connection (A); the chains of
// B's index in the background.
class BackgroundChains : public GraphTest {
 protected:
  // A: the fixture's chain over a fast source, its index complete before
  // the test looks at it.
  void ConnectA(const std::vector<BYTE>& bytes) {
    ConnectAll(mp3::StreamBytes().Append(bytes));
    Parser()->Stream().WaitForIndex();
  }

  // A new B over these bytes, whose reads from llHoldFrom on wait for
  // LetGo (-1: none wait), connected to a sink of its own.
  CBackgroundChain& ConnectB(const std::vector<BYTE>& bytes, LONGLONG llHoldFrom) {
    others.emplace_back(new CBackgroundChain);
    CBackgroundChain& b = *others.back();
    b.pSource = CPacedSource::Create(bytes, kSlowBytesPerSecond);
    sources.push_back(b.pSource);
    if (llHoldFrom >= 0) b.pSource->HoldReadsFrom(llHoldFrom);
    StreamOf(b.chain).IndexInBackground(true);
    EXPECT_EQ(b.chain.Filter()->JoinFilterGraph(&b.graph, L"B"), S_OK);
    EXPECT_EQ(b.chain.ConnectSource(b.pSource), S_OK);
    EXPECT_EQ(b.chain.ConnectSink(NewSink()), S_OK);
    return b;
  }

  void TearDown() override {
    for (const auto& b : others) {
      EXPECT_EQ(b->pSource->Overdue(), 0) << "a read was held to its bound";
      b->pSource->LetGo();
      b->chain.Filter()->JoinFilterGraph(nullptr, nullptr);
      b->chain.Teardown();
      EXPECT_TRUE(b->chain.FilterDestroyed()) << "a filter of B's outlived its last reference";
    }
    others.clear();
    GraphTest::TearDown();
  }

  // Once B's index is complete: A's index, and A's seeking answers, the
  // exact duration having replaced the estimate (the graph told of it).
  void ExpectCompleteAsA(CBackgroundChain& b) {
    StreamOf(b.chain).WaitForIndex();
    EXPECT_EQ(CompareWholeIndex(Parser()->Stream(), StreamOf(b.chain)), "");
    IMediaSeeking* pSeeking = b.chain.Seeking();
    LONGLONG durationA = 0, durationB = 0;
    ASSERT_EQ(chain->Seeking()->GetDuration(&durationA), S_OK);
    ASSERT_EQ(pSeeking->GetDuration(&durationB), S_OK);
    // The builder publishes the exact duration just after it completes.
    if (durationB != durationA) {
      ASSERT_TRUE(b.graph.WaitForEvent(EC_LENGTH_CHANGED, kWaitMs)) << "the estimate stayed, and no event came";
      ASSERT_EQ(pSeeking->GetDuration(&durationB), S_OK);
    }
    EXPECT_EQ(durationB, durationA);
    LONGLONG stopA = 0, stopB = 0, earliest = -1, latest = -1;
    chain->Seeking()->GetStopPosition(&stopA);
    pSeeking->GetStopPosition(&stopB);
    EXPECT_EQ(stopB, stopA);
    EXPECT_EQ(pSeeking->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_EQ(earliest, 0);
    EXPECT_EQ(latest, durationA);
    EXPECT_LE(CountOf(b.graph, EC_LENGTH_CHANGED), 1);
    EXPECT_EQ(CountOf(b.graph, EC_LENGTH_CHANGED), int(b.graph.Events().size())) << "another event came";
  }

  std::vector<std::unique_ptr<CBackgroundChain>> others;
};

class BackgroundGraphComparison : public BackgroundChains, public ::testing::WithParamInterface<StreamFixture> {};

TEST_P(BackgroundGraphComparison, DeliversWhatTheUsualConnectionDelivers) {
  ConnectA(GetParam().bytes);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  CBackgroundChain& bc = ConnectB(GetParam().bytes, -1);
  CGraphChain& b = bc.chain;
  ASSERT_TRUE(b.RunToEnd(kWaitMs));
  EXPECT_EQ(CompareSamples(Sink()->Samples(), 0, b.Sink()->Samples(), 0), "");
  EXPECT_EQ(EventSummary(b.Sink()->Events()), EventSummary(Sink()->Events()));
  const auto segmentsA = Sink()->Segments(), segmentsB = b.Sink()->Segments();
  ASSERT_EQ(segmentsB.size(), segmentsA.size());
  for (size_t n = 0; n < segmentsA.size(); ++n) {
    EXPECT_EQ(segmentsB[n].tStart, segmentsA[n].tStart);
    EXPECT_EQ(segmentsB[n].dRate, segmentsA[n].dRate);
  }
  ExpectCompleteAsA(bc);
  EXPECT_EQ(b.Stop(), S_OK);
}

TEST_P(BackgroundGraphComparison, ASeekPastTheIndexedPartLandsWhereTheUsualOneDoes) {
  ConnectA(GetParam().bytes);
  const CFrameIndex& index = Parser()->Stream().Index();
  ASSERT_GT(index.Count(), 0);
  // B's scan cannot reach the far frame until the test lets it go.
  const FrameIndexEntry far = index.Entry(index.Count() * 3 / 4);
  const REFERENCE_TIME rtFar = far.rtEndTime - 1;
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  const Records fromStartA = Sink()->Samples();
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->Clear();
  ASSERT_EQ(chain->SeekTo(rtFar), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  const Records samplesA = Sink()->Samples();

  struct Case {
    const char* what;
    bool bRunning;  // the seek comes while B plays from the start
  };
  for (const Case& c : {Case{"while stopped", false}, Case{"while running", true}}) {
    SCOPED_TRACE(c.what);
    CBackgroundChain& bc = ConnectB(GetParam().bytes, far.llPosition);
    CGraphChain& b = bc.chain;
    if (c.bRunning) {
      ASSERT_EQ(b.Run(), S_OK);
    }
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(b.Seeking()->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_LT(latest, rtFar) << "the held index reached the far frame";
    ASSERT_EQ(b.SeekTo(rtFar), S_OK);
    bc.pSource->LetGo();
    if (c.bRunning) {
      ASSERT_TRUE(b.Sink()->WaitForEndOfStream(1, kWaitMs));
    } else {
      ASSERT_TRUE(b.RunToEnd(kWaitMs));
    }
    const auto samplesB = b.Sink()->Samples();
    const size_t after = FirstAfterFlush(b.Sink()->Events());
    EXPECT_EQ(CompareSamples(samplesA, 0, samplesB, after), "");
    // What B sent before the seek is the start of what A sends from 0.
    EXPECT_EQ(ComparePrefix(fromStartA, 0, samplesB, 0, after), "");
    if (!c.bRunning) {
      EXPECT_EQ(after, 0u);
    }
    ExpectCompleteAsA(bc);
    EXPECT_EQ(b.Stop(), S_OK);
  }
}

// A seek or a stop while the worker waits for the index, the index held
// still: the command reaches the worker. The command's interrupt of the
// worker's wait comes before the command itself, with the source's flush
// between them; that flush takes its time here, so a worker that went back
// to waiting for the index in the meantime would never take the command.
using BackgroundCommands = BackgroundChains;

TEST_F(BackgroundCommands, ACommandEndsTheWorkersWaitForTheIndex) {
  const std::vector<BYTE> bytes = mp3::StreamBytes().Frames(kFrame, 300).bytes();
  const REFERENCE_TIME rtTarget = FramesDuration(250) + 1;  // frame 250 opens the run after the seek
  struct Case {
    const char* what;
    int holdFrame;  // B's index stops short of it
    bool bSeek;     // else a stop
  };
  const Case cases[] = {
      {"a seek, the worker waiting for its cursor's frame", 0, true},
      {"a seek, the worker waiting in a fill", 150, true},
      {"a stop, the worker waiting for its cursor's frame", 0, false},
      {"a stop, the worker waiting in a fill", 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBackgroundChain& bc = ConnectB(bytes, LONGLONG(c.holdFrame) * kFrameBytes);
    CGraphChain& b = bc.chain;
    ASSERT_EQ(b.Run(), S_OK);
    CallBounded(c.bSeek ? "the seek" : "the stop", [&] {
      bc.pSource->DelayNextFlush(std::chrono::milliseconds(100));
      EXPECT_EQ(c.bSeek ? b.SeekTo(rtTarget) : b.Stop(), S_OK);
    }, int(kWaitMs));
    bc.pSource->LetGo();
    if (c.bSeek) {
      ASSERT_TRUE(b.Sink()->WaitForEndOfStream(1, kWaitMs));
      const auto samples = b.Sink()->Samples();
      const std::vector<BYTE> tail(bytes.begin() + 250 * kFrameBytes, bytes.end());
      EXPECT_EQ(Delivered(samples, FirstAfterFlush(b.Sink()->Events())), tail);
      EXPECT_EQ(b.Stop(), S_OK);
    } else {
      EXPECT_EQ(b.State(), State_Stopped);
      b.Sink()->Clear();
      ASSERT_EQ(b.SeekTo(0), S_OK);
      ASSERT_TRUE(b.RunToEnd(kWaitMs));
      EXPECT_EQ(Delivered(b.Sink()->Samples()), bytes);
      EXPECT_EQ(b.Stop(), S_OK);
    }
  }
}

std::vector<StreamFixture> GraphStreams() {
  std::vector<StreamFixture> out;
  for (StreamFixture& f : SyntheticStreams())
    if (f.bGraphToo) out.push_back(std::move(f));
  return out;
}

std::string CaseName(const ::testing::TestParamInfo<StreamFixture>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, BackgroundGraphComparison, ::testing::ValuesIn(GraphStreams()), CaseName);

}  // namespace

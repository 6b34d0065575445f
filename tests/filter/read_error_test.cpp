// A source that fails or comes up short while streaming, after the file was
// indexed: the graph hears EC_ERRORABORT with the read's error, downstream
// gets the frames read before it and then an end of stream, and nothing
// more comes. A read that fails under a Stop's or a seek's flush is no
// error.
#include <atomic>

#include "tests/filter/graph_fixture.h"
#include "tests/support/event_graph.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;
using ReadErrors = GraphTest;

struct ReadErrorCase {
  const char* name;
  HRESULT hrRead;      // what the source's read answers
  HRESULT hrReported;  // what the graph hears
};

class StreamingReadError : public GraphTest, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(StreamingReadError, IsReportedToTheGraphThenTheStreamEnds) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 10);
  CEventGraph graph;
  ASSERT_EQ(chain->Filter()->JoinFilterGraph(&graph, L"Zarvent"), S_OK);
  ConnectAll(bytes);
  // Frame 50 is no longer readable: a cut file answers short, a share that
  // went away answers an error.
  const LONGLONG at = 50 * kFrameBytes;
  if (GetParam().hrRead == S_FALSE)
    chain->Source()->ShortReadAt(at, 0);
  else
    chain->Source()->FailReadAt(at, GetParam().hrRead);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  const auto events = graph.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].lCode, EC_ERRORABORT);
  EXPECT_EQ(HRESULT(events[0].lParam1), GetParam().hrReported);
  // The frames before the failed one, whole, then the end and nothing more.
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*3 end-of-stream");
  EXPECT_EQ(Delivered(Sink()->Samples()),
            std::vector<BYTE>(bytes.bytes().begin(), bytes.bytes().begin() + at));
  EXPECT_FALSE(Sink()->WaitForSamples(4, 100));
  const ReadErrorReport& report = Parser()->Stream().LastReadError();
  EXPECT_EQ(report.llPosition, at);
  EXPECT_EQ(report.hr, GetParam().hrReported);
  EXPECT_EQ(chain->Stop(), S_OK);
  chain->Filter()->JoinFilterGraph(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamingReadError,
    ::testing::Values(ReadErrorCase{"Fails", HRESULT(0x80070040) /* the network name went away */,
                                    HRESULT(0x80070040)},
                      ReadErrorCase{"CutShorter", S_FALSE, CMpegAudioStream::kSourceShrank}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadErrors, ACleanRunAndItsStopsAndSeeksReportNothing) {
  CEventGraph graph;
  ASSERT_EQ(chain->Filter()->JoinFilterGraph(&graph, L"Zarvent"), S_OK);
  ConnectAll(StreamBytes().Frames(kFrame, 19 * 100));
  Sink()->RecordBytes(false);
  CallBounded("runs, seeks and stops", [&] {
    for (int round = 0; round < 30; ++round) {
      ASSERT_EQ(chain->Run(), S_OK);
      ASSERT_TRUE(Sink()->WaitForSamples(size_t(round) + 1, kWaitMs));
      EXPECT_EQ(chain->SeekTo(FramesDuration(19 * (round % 50))), S_OK);
      EXPECT_EQ(chain->Stop(), S_OK);
    }
    ASSERT_EQ(chain->SeekTo(0), S_OK);
    ASSERT_TRUE(chain->RunToEnd(kWaitMs, Sink()->EndOfStreamCount() + 1));
  }, 60000);
  EXPECT_TRUE(graph.Events().empty());
  EXPECT_EQ(Parser()->Stream().LastReadError().hr, S_OK);
  EXPECT_EQ(chain->Stop(), S_OK);
  chain->Filter()->JoinFilterGraph(nullptr, nullptr);
}

}  // namespace

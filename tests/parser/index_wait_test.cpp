// WaitForIndex, which tools and tests use to look at the whole index of a
// stream whose index is built on the builder's thread: it ends once the
// builder has reported the completion to the listener too, so that what
// the listener published on it (a filter's exact duration) is in place and
// the stream may go.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/parser/parser_harness.h"

namespace {

// A listener that takes its time over the report, as a filter telling its
// graph of the exact duration may.
class CSlowListener final : public CFormatEvents {
 public:
  void IndexCompleted() override {
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    m_bReported = true;
  }
  bool Reported() const { return m_bReported; }

 private:
  std::atomic<bool> m_bReported{false};
};

TEST(WaitForIndex, EndsOnceTheCompletionIsReported) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    CSlowListener listener;
    // More than the scan's first window: the builder's thread indexes it.
    ParserHarness h(mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 2000));
    h.stream.Listen(&listener);
    h.stream.IndexInBackground(false);
    ASSERT_EQ(h.Accept(), S_OK);
    ASSERT_TRUE(h.stream.StartFrameIndex());
    h.stream.WaitForIndex();
    EXPECT_TRUE(h.stream.IsIndexComplete());
    EXPECT_TRUE(listener.Reported());
    EXPECT_EQ(h.stream.Index().Count(), 2000);
  }
}

}  // namespace

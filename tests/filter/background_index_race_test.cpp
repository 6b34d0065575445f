// The index builder against everything else at once, with a source that
// delivers slowly: plays, pauses and stops, seeks past the indexed end,
// rate changes, the input disconnected and connected again (the index
// begun anew each time) and the filter's last references dropped on
// several threads while they still call it. Every call returns within its
// bound; what reached the sink is, run by run, whole frames in order from
// each restart's frame with its times (delivery_check.h); a settled graph
// plays the whole stream; nothing is left alive.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/filter/slow_source_fixture.h"
#include "tests/reliability/delivery_check.h"
#include "tests/reliability/frame_match.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;

// Frames of kFrame, each with its number in its body, so that a frame
// delivered in the wrong place cannot pass for the right one.
std::vector<BYTE> NumberedFrames(int count) {
  std::vector<BYTE> bytes = StreamBytes().Frames(kFrame, count).bytes();
  for (int i = 0; i < count; ++i) {
    BYTE* body = bytes.data() + size_t(i) * kFrameBytes + 200;
    body[0] = BYTE(i);
    body[1] = BYTE(i >> 8);
    body[2] = 0x5A;
  }
  return bytes;
}

// Three times the fixture's medium: every connection begins the index anew,
// a round holds a score of them, and each still reads for tens of
// milliseconds while the other threads go on.
const CMediumSource::Medium kStressShare = {"a share at 24 MB/s", 24e6, 0, 128 * 1024};

unsigned BaseSeed() {
  const char* text = std::getenv("ZARVENT_STRESS_SEED");
  return text != nullptr ? unsigned(std::strtoul(text, nullptr, 10)) : 20270105u;
}

// Collects what went wrong on the threads, for the test's thread to report.
class CFailures {
 public:
  void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Failures.size() < 20) m_Failures.push_back(what);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Failures;
  }

 private:
  std::mutex m_Lock;
  std::vector<std::string> m_Failures;
};

using BackgroundIndexRace = SlowSourceTest;

TEST_F(BackgroundIndexRace, StopsAndSeeksWhileTheWorkerWaitsAtTheEndOfAStalledFile) {
  // Only the first 600 KiB exist: the builder waits at their end, and so
  // does the worker for every seek past it. Each command must reach it.
  const StreamBytes bytes = LongStream();
  CMediumSource* pSource = NewMediumSource(bytes);
  pSource->SetAvailable(600 << 10);
  ASSERT_EQ(chain->ConnectSource(pSource), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  Sink()->RecordBytes(false);
  CFailures failures;
  CallBounded("stops and seeks at a stalled file's end", [&] {
    for (int round = 0; round < 60; ++round) {
      failures.Expect(chain->Run() == S_OK, "Run");
      failures.Expect(chain->SeekTo(InsideFrame(kLongFrames - 1 - round)) == S_OK, "a seek past the end");
      if (round % 3 == 0) failures.Expect(chain->SeekTo(InsideFrame(kLongFrames / 2)) == S_OK, "a second seek");
      if (round % 3 == 1) failures.Expect(chain->Pause() == S_OK, "Pause");
      failures.Expect(chain->Stop() == S_OK, "Stop");
    }
  }, 60000);
  for (const std::string& f : failures.Get()) ADD_FAILURE() << f;
  EXPECT_EQ(Sink()->EndOfStreamCount(), 0);
  // The file completes: a seek lands, and the run plays from there.
  Sink()->Clear();
  Sink()->RecordBytes(true);
  pSource->SetAvailable(LONGLONG(bytes.size()));
  const int k = kLongFrames - 300;
  ASSERT_EQ(chain->SeekTo(InsideFrame(k)), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples[0].llMediaStart, InsideFrame(k));
  EXPECT_EQ(Delivered(samples), BytesFromFrame(bytes, k));
}

// What a thread of the stress does, and the references it calls through.
enum class Role { kStates, kSeeks, kRates, kConnections };
struct References {
  CComPtr<IBaseFilter> pFilter;
  CComPtr<IMediaSeeking> pSeeking;
  CComPtr<IPin> pIn;
};

TEST_F(BackgroundIndexRace, TheBuilderAgainstPlaySeeksRatesConnectionsAndTheLastRelease) {
  constexpr int kRounds = 12;
  constexpr int kOperationsEach = 150;
  constexpr int kFrames = 19 * 250;  // 1.98 MB
  const std::vector<BYTE> bytes = NumberedFrames(kFrames);
  const REFERENCE_TIME duration = FramesDuration(kFrames);
  // The frames as a fast source indexes them, which the builder's must be.
  std::vector<FrameIndexEntry> entries;
  CFrameIndex index;
  {
    StreamBytes wrapped;
    wrapped.Append(bytes);
    entries = PlayFromMemory(wrapped).index;
    for (const FrameIndexEntry& e : entries) ASSERT_TRUE(index.Append(e));
  }
  const CFrameMatcher frames(bytes, index);
  const unsigned seed = BaseSeed();
  RecordProperty("seed", std::to_string(seed));
  CFailures failures;
  // What the rounds went through: seeks made past the indexed part, the
  // index begun anew, rounds torn down before it was complete.
  std::atomic<int> seeksAhead{0}, reconnections{0}, teardownsWhileIndexing{0};

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    const bool bSettle = round % 2 == 0;  // else torn down with seeks and rates still coming
    CGraphChain g(&CMpegAudioParser::CreateInstance);
    CComPtr<CMediumSource> pSource;
    pSource.Attach(CMediumSource::Create(bytes, kStressShare));
    pSource->RecordReads(false);
    CComPtr<CRecordingSink> pSink;
    pSink.Attach(CRecordingSink::Create());
    ASSERT_EQ(g.Connect(pSource.Get(), pSink.Get()), S_OK);
    const CMpegAudioStream& stream = static_cast<CMpegAudioParser*>(g.Object())->Stream();

    // Each thread calls through references of its own, which it drops as
    // it ends: the filter's last reference may go on any of them.
    std::mutex connectionLock;  // a disconnection and its connection, whole between state changes
    std::atomic<bool> bLetGo{false};
    auto work = [&](Role role, unsigned threadSeed, References refs) {
      IBaseFilter* const pFilter = refs.pFilter.Get();
      IMediaSeeking* const pSeeking = refs.pSeeking.Get();
      std::mt19937 random(threadSeed);
      std::uniform_int_distribution<REFERENCE_TIME> when(0, duration + duration / 20);
      const double rates[] = {0.5, 1.0, 2.0};
      for (int i = 0; i < kOperationsEach || (role != Role::kStates && role != Role::kConnections && !bLetGo); ++i) {
        HRESULT hr = S_OK;
        switch (role) {
          case Role::kStates: {
            std::lock_guard<std::mutex> lock(connectionLock);
            switch (random() % 3) {
              case 0: hr = pFilter->Run(0); break;
              case 1: hr = pFilter->Pause(); break;
              default: hr = pFilter->Stop(); break;
            }
            break;
          }
          case Role::kSeeks: {
            LONGLONG t = when(random);
            LONGLONG earliest = 0, latest = 0;
            hr = pSeeking->GetAvailable(&earliest, &latest);
            failures.Expect(latest <= duration, "GetAvailable past the duration");
            if (hr == S_OK) hr = pSeeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            if (hr == S_OK && t > latest) ++seeksAhead;
            break;
          }
          case Role::kRates:
            hr = pSeeking->SetRate(rates[random() % 3]);
            if (hr == S_OK) {
              LONGLONG d = 0;
              hr = pSeeking->GetDuration(&d);
              failures.Expect(d == duration, "GetDuration gave " + std::to_string(d));
            }
            break;
          case Role::kConnections: {
            if (random() % 10 != 0) break;
            std::lock_guard<std::mutex> lock(connectionLock);
            hr = pFilter->Stop();
            if (hr == S_OK) hr = g.DisconnectSource();
            // The same file again: its index is begun anew.
            if (hr == S_OK) hr = pSource->Connect(refs.pIn.Get(), nullptr);
            if (hr == S_OK) ++reconnections;
            break;
          }
        }
        // A seek while the input is disconnected finds nothing to seek in.
        const bool bDone = hr == S_OK || (role == Role::kSeeks && hr == S_FALSE);
        failures.Expect(bDone, "role " + std::to_string(int(role)) + " operation " + std::to_string(i) + " gave " +
                                   std::to_string(hr));
        if (random() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      }
    };

    CallBounded("a round of the stress", [&] {
      std::vector<std::thread> threads;
      const Role roles[] = {Role::kStates, Role::kSeeks, Role::kRates, Role::kConnections};
      for (int t = 0; t < 4; ++t) {
        References refs{CComPtr<IBaseFilter>(g.Filter()), CComPtr<IMediaSeeking>(g.Seeking()), CComPtr<IPin>(g.In())};
        threads.emplace_back(work, roles[t], seed + unsigned(round * 16 + t), std::move(refs));
      }
      if (bSettle) {
        bLetGo = true;
        for (std::thread& t : threads) t.join();
        // Settled: the whole stream at the normal rate, once more.
        ASSERT_EQ(g.Stop(), S_OK);
        ASSERT_EQ(g.Seeking()->SetRate(1.0), S_OK);
        ASSERT_EQ(g.SeekTo(0), S_OK);
        const int ends = pSink->EndOfStreamCount();
        ASSERT_TRUE(g.RunToEnd(kWaitMs, ends + 1));
        ASSERT_EQ(g.Stop(), S_OK);
        EXPECT_TRUE(stream.IsIndexComplete());
        EXPECT_EQ(IndexEntries(stream), entries);
        g.Teardown();
      } else {
        // The states and the connections settle; the index is begun once
        // more, and seeks and rates go on through the teardown that comes
        // while it is built; their references are the last.
        threads[0].join();
        threads[3].join();
        EXPECT_EQ(g.Stop(), S_OK);
        EXPECT_EQ(g.DisconnectSource(), S_OK);
        EXPECT_EQ(pSource->Connect(g.In(), nullptr), S_OK);
        if (!stream.IsIndexComplete()) ++teardownsWhileIndexing;
        g.Teardown();
        bLetGo = true;
        threads[1].join();
        threads[2].join();
      }
    }, 120000);
    const DeliveryReport report = CheckDelivery(*pSink.Get(), frames, true, true);
    EXPECT_EQ(report.error, "");
    EXPECT_FALSE(pSink->Samples().empty());
    if (bSettle) {
      // The last run, from the seek to 0, delivered every frame.
      const auto samples = pSink->Samples();
      size_t first = samples.size();
      while (first > 0 && !samples[first - 1].bDiscontinuity) --first;
      ASSERT_GT(first, 0u);
      EXPECT_EQ(Delivered(samples, first - 1), bytes);
    }
    EXPECT_TRUE(g.FilterDestroyed() || !bSettle);
    EXPECT_EQ(pSource->RefCount(), 1u);
    EXPECT_EQ(pSink->RefCount(), 1u);
  }
  for (const std::string& f : failures.Get()) ADD_FAILURE() << f;
  EXPECT_GT(seeksAhead.load(), 0);
  EXPECT_GT(reconnections.load(), 0);
  EXPECT_GT(teardownsWhileIndexing.load(), 0);
  std::printf("seed %u: %d seeks past the indexed part, %d reconnections, %d teardowns while indexing\n", seed,
              seeksAhead.load(), reconnections.load(), teardownsWhileIndexing.load());
  // The fixture checks that no filter, pin, allocator or sample is left.
}

}  // namespace

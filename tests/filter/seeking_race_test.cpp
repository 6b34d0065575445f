// Seeks racing Stop, Pause and Run from other threads, and seeks, stop
// positions and rates changed from other threads and from the streaming
// thread while samples flow: every call returns, a stopped filter has no
// worker, every sample is stamped from the segment it follows, and the
// stream still plays correctly afterwards.
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/gate.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;
using SeekRace = GraphTest;

TEST_F(SeekRace, SeeksAgainstStateChanges) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 4 + 3);
  ConnectAll(bytes);
  Sink()->RecordBytes(false);
  const REFERENCE_TIME duration = FramesDuration(79);
  std::atomic<int> workerOnStoppedFilter{0};
  std::atomic<int> failedCalls{0};

  CallBounded("seeks racing state changes", [&] {
    std::atomic<bool> done{false};
    std::thread toggler([&] {
      for (int i = 0; i < 2000; ++i) {
        if (FAILED(i % 3 == 0 ? chain->Pause() : chain->Run())) ++failedCalls;
        if (FAILED(chain->Stop())) ++failedCalls;
        // Only this thread changes the state: until its next Pause or Run the
        // filter is stopped, and a stopped filter has no worker. Yielding
        // gives a seek in flight the chance to get that wrong.
        for (int k = 0; k < 20; ++k) {
          if (Puller().ThreadExists()) ++workerOnStoppedFilter;
          std::this_thread::yield();
        }
      }
      done = true;
    });
    std::vector<std::thread> seekers;
    for (int k = 0; k < 3; ++k) {
      seekers.emplace_back([&, k] {
        for (unsigned i = 0; !done; ++i) {
          const REFERENCE_TIME t = REFERENCE_TIME((i * 7919u + unsigned(k) * 104729u) % 100) *
                                   (duration / 90);
          if (FAILED(chain->SeekTo(t))) ++failedCalls;
        }
      });
    }
    toggler.join();
    for (auto& t : seekers) t.join();
    if (Puller().ThreadExists()) ++workerOnStoppedFilter;
  }, 120000);

  EXPECT_EQ(workerOnStoppedFilter, 0);
  EXPECT_EQ(failedCalls, 0);
  // Settled: a seek to 0 and a run deliver the whole stream once more.
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->Clear();
  Sink()->RecordBytes(true);
  ASSERT_EQ(chain->SeekTo(0), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto samples = Sink()->Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_EQ(samples[0].llMediaStart, 0);
  EXPECT_EQ(Delivered(samples), bytes.bytes());
  EXPECT_EQ(Sink()->EndOfStreamCount(), 1);
}

TEST_F(SeekRace, StopDuringASeekWaitsForTheWholeSeek) {
  // The seek is held inside its downstream flush while a Stop comes: the
  // Stop must wait for the whole seek, or the seek would start the worker
  // again on the stopped filter.
  ConnectAll(StreamBytes().Frames(kFrame, 1000));
  CGate gate(kWaitMs);
  Sink()->CallAtBeginFlush([&] { gate.Arrive(); });
  ASSERT_EQ(chain->Run(), S_OK);
  ASSERT_TRUE(Sink()->WaitForSamples(1, kWaitMs));
  HRESULT hrSeek = E_FAIL, hrStop = E_FAIL;
  CallBounded("a stop during a seek", [&] {
    std::thread seeker([&] { hrSeek = chain->SeekTo(50000000); });
    ASSERT_TRUE(gate.WaitForArrival());
    std::thread stopper([&] { hrStop = chain->Stop(); });
    for (int k = 0; k < 100; ++k) std::this_thread::yield();  // let the stop reach the worker's lock
    gate.Open();
    seeker.join();
    stopper.join();
  }, int(kWaitMs) * 2);
  Sink()->CallAtBeginFlush(nullptr);
  EXPECT_EQ(hrSeek, S_OK);
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_FALSE(Puller().ThreadExists());
  // The seek was not lost: from its flush on, delivery (this run's and the
  // next one's) starts at its frame and runs on. The first run may have
  // reached its end before the seek came, so the next run waits for an end
  // of its own.
  ASSERT_TRUE(chain->RunToEnd(kWaitMs, Sink()->EndOfStreamCount() + 1));
  ASSERT_EQ(chain->Stop(), S_OK);
  const auto events = Sink()->Events();
  const auto samples = Sink()->Samples();
  size_t first = samples.size();
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == CRecordingSink::EventKind::kEndFlush) {
      first = samples.size();
    } else if (events[i].kind == CRecordingSink::EventKind::kSample && first == samples.size()) {
      first = events[i].nSample;
    }
  }
  ASSERT_LT(first, samples.size());
  EXPECT_EQ(samples[first].llMediaStart, 50000000);
  EXPECT_TRUE(samples[first].bDiscontinuity);
  for (size_t i = first + 1; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].llMediaStart, samples[i - 1].llMediaStop) << i;
    EXPECT_FALSE(samples[i].bDiscontinuity) << i;
  }
}

// Every sample follows a new segment (none across a flush) and is stamped
// from its start at its rate; "" when all are.
std::string SegmentFaults(const CRecordingSink& sink) {
  using Kind = CRecordingSink::EventKind;
  const auto events = sink.Events();
  const auto samples = sink.Samples();
  const auto segments = sink.Segments();
  const CRecordingSink::SegmentRecord* pSegment = nullptr;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == Kind::kNewSegment) pSegment = &segments[events[i].nSample];
    if (events[i].kind == Kind::kEndFlush) pSegment = nullptr;
    if (events[i].kind != Kind::kSample) continue;
    const auto& s = samples[events[i].nSample];
    if (pSegment == nullptr) return "event " + std::to_string(i) + ": a sample outside a segment";
    const REFERENCE_TIME want =
        REFERENCE_TIME(double(REFERENCE_TIME(uint64_t(s.llMediaStart) - uint64_t(pSegment->tStart))) / pSegment->dRate);
    if (s.rtStart != want)
      return "event " + std::to_string(i) + ": starts at " + std::to_string(s.rtStart) + ", not " + std::to_string(want);
  }
  return "";
}

TEST_F(SeekRace, StopsSeeksAndRatesWhileSamplesFlow) {
  const StreamBytes bytes = StreamBytes().Frames(kFrame, 19 * 6);
  ConnectAll(bytes);
  Sink()->RecordBytes(false);
  IMediaSeeking* s = chain->Seeking();
  const REFERENCE_TIME duration = FramesDuration(19 * 6);
  std::atomic<int> failedCalls{0};
  // The streaming thread moves the stop, seeks or changes the rate now and then.
  std::atomic<unsigned> receives{0};
  Sink()->CallAtReceiveEnd([&] {
    const unsigned n = receives++;
    LONGLONG t = REFERENCE_TIME(n * 7919u % 100) * (duration / 90);
    HRESULT hr = S_OK;
    if (n % 5 == 1) hr = s->SetPositions(nullptr, 0, &t, AM_SEEKING_AbsolutePositioning);
    if (n % 5 == 3) hr = s->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, 0);
    if (n % 7 == 2) hr = s->SetRate(n % 2 ? 2.0 : 1.0);
    if (FAILED(hr)) ++failedCalls;
  });
  ASSERT_EQ(chain->Run(), S_OK);
  CallBounded("stops, seeks and rates while samples flow", [&] {
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k) {
      threads.emplace_back([&, k] {
        std::mt19937 random(20270104u + unsigned(k));
        for (int i = 0; i < 400; ++i) {
          LONGLONG t = REFERENCE_TIME(random() % 110) * (duration / 100);
          HRESULT hr = S_OK;
          switch ((random() + unsigned(k)) % 4) {
            case 0: hr = chain->SeekTo(t); break;
            case 1: hr = s->SetPositions(nullptr, 0, &t, AM_SEEKING_AbsolutePositioning); break;
            case 2: hr = s->SetRate(random() % 2 ? 0.5 : 1.5); break;
            case 3: {
              LONGLONG stop = t + duration / 4;
              hr = s->SetPositions(&t, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
              break;
            }
          }
          if (FAILED(hr)) ++failedCalls;
          if (random() % 3 == 0) std::this_thread::yield();
        }
      });
    }
    for (auto& t : threads) t.join();
  }, 120000);
  ASSERT_EQ(chain->Stop(), S_OK);
  Sink()->CallAtReceiveEnd(nullptr);
  EXPECT_EQ(failedCalls, 0);
  EXPECT_GT(Sink()->CountOf(CRecordingSink::EventKind::kNewSegment), 1);
  EXPECT_EQ(SegmentFaults(*Sink()), "");

  // Settled: the whole stream at the normal rate once more.
  Sink()->Clear();
  Sink()->RecordBytes(true);
  LONGLONG start = 0, stop = duration;
  ASSERT_EQ(s->SetRate(1.0), S_OK);
  ASSERT_EQ(s->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
  ASSERT_TRUE(chain->RunToEnd(kWaitMs));
  ASSERT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(Delivered(Sink()->Samples()), bytes.bytes());
  EXPECT_EQ(EventSummary(Sink()->Events()), "new-segment sample*6 end-of-stream");
}

}  // namespace

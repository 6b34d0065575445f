// Faults around a running graph: read faults at every read of the
// connection and of the run, an allocator whose GetBuffer or whose samples'
// GetPointer fail, a downstream that refuses, blocks in Receive or holds
// its samples while a seek or a stop arrives. Each must end in a clear
// result or a clean end of stream, deliver only whole frames of the source,
// let the graph stop, and leave nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/memory_allocator.h"
#include "tests/reliability/asking_sink.h"
#include "tests/support/fault_allocator.h"
#include "tests/reliability/fault_graph.h"
#include "tests/support/graph_release_check.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;

std::vector<BYTE> Frames(int count) {
  return StreamBytes().Id3v2(32).Frames(mp3::kMpeg1_44k_128k, count).Id3v1().bytes();
}

// Polls a condition that a worker reaches on its own; false when the bound
// passed first.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The worker has ended its run and gone idle: it flushes the source after
// every run.
bool WaitForIdleWorker(CMemorySource* pSource, int flushesBefore) {
  return WaitUntil([&] { return pSource->GetCounts().beginFlush > flushesBefore; });
}

struct ReadFaultKind {
  const char* name;
  HRESULT hr;
  LONG lCopiedPart;  // of 2: 0 nothing, 1 half, 2 all
};

const ReadFaultKind kReadFaults[] = {
    {"Error", E_FAIL, 0},
    {"ShortRead", S_FALSE, 1},
    {"ErrorAfterTheBytes", HRESULT(0x8007001E), 2},
};

std::string ReadFaultName(const ::testing::TestParamInfo<ReadFaultKind>& info) { return info.param.name; }

CMemorySource::ReadFault FaultOn(const CMemorySource::ReadRecord& r, const ReadFaultKind& kind) {
  return CMemorySource::ReadFault{r.llPosition, r.lLength, kind.hr, r.lLength * kind.lCopiedPart / 2, -1};
}

std::set<std::pair<LONGLONG, LONG>> DistinctReads(const std::vector<CMemorySource::ReadRecord>& reads) {
  std::set<std::pair<LONGLONG, LONG>> out;
  for (const auto& r : reads) out.insert({r.llPosition, r.lLength});
  return out;
}

class ReadFaults : public ::testing::TestWithParam<ReadFaultKind> {
 protected:
  CReleaseCheck check;
  void TearDown() override { EXPECT_EQ(check.Leftovers(), ""); }
};

TEST_P(ReadFaults, AtEveryReadOfTheConnectionTheGraphConnectsOrRefusesAndPlaysWhatItIndexed) {
  const std::vector<BYTE> bytes = Frames(24);
  std::vector<CMemorySource::ReadRecord> reads;
  {
    CFaultGraph clean(bytes);
    ASSERT_EQ(clean.ConnectSource(), S_OK);
    reads = clean.Source()->Reads();
  }
  for (const auto& read : DistinctReads(reads)) {
    SCOPED_TRACE("read of " + std::to_string(read.second) + " at " + std::to_string(read.first));
    CFaultGraph g(bytes);
    g.Source()->AddReadFault(FaultOn({read.first, read.second, S_OK}, GetParam()));
    const HRESULT hr = g.ConnectSource();
    if (hr != S_OK) {
      EXPECT_EQ(hr, VFW_E_TYPE_NOT_ACCEPTED);
      continue;
    }
    g.Source()->ClearReadFaults();
    ASSERT_EQ(g.Chain().ConnectSink(g.Sink()), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
    ASSERT_EQ(g.Stop(), S_OK);
    const DeliveryReport r = g.Delivery(true);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, g.Frames().Count());
    EXPECT_EQ(r.endOfStreams, 1);
  }
}

TEST_P(ReadFaults, AtEveryReadOfARunTheStreamEndsCleanlyBeforeThatFrame) {
  const std::vector<BYTE> bytes = Frames(24);
  std::vector<CMemorySource::ReadRecord> reads;
  {
    CFaultGraph clean(bytes);
    ASSERT_EQ(clean.Connect(), S_OK);
    clean.Source()->ClearReads();
    ASSERT_EQ(clean.Run(), S_OK);
    ASSERT_TRUE(clean.Sink()->WaitForEndOfStream(1, kBoundMs));
    ASSERT_EQ(clean.Stop(), S_OK);
    reads = clean.Source()->Reads();
  }
  for (const auto& read : DistinctReads(reads)) {
    SCOPED_TRACE("read of " + std::to_string(read.second) + " at " + std::to_string(read.first));
    CFaultGraph g(bytes);
    ASSERT_EQ(g.Connect(), S_OK);
    const int at = g.Frames().EntryAt(read.first);
    ASSERT_GE(at, 0);
    // A sample's frames come in one read; when that read fails, the sample is
    // read again a frame at a time, and those reads find no fault: all plays.
    // A run of one frame is the frame's own read and fails as that does.
    const bool bRunOfFrames = read.second != 4 && read.second != g.Frames().Entry(at).lLength;
    g.Source()->AddReadFault(FaultOn({read.first, read.second, S_OK}, GetParam()));
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs)) << "no end of stream";
    ASSERT_EQ(g.Stop(), S_OK);
    const DeliveryReport r = g.Delivery(false);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, bRunOfFrames ? g.Frames().Count() : at);
    EXPECT_EQ(r.endOfStreams, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadFaults, ::testing::ValuesIn(kReadFaults), ReadFaultName);

// ---- faults that end a run quietly: no end-of-stream, nothing reported,
// and the next run carries on from where the fault struck.

struct QuietEnd {
  const char* name;
  // Arms the fault on the k-th sample; false when it could not be armed.
  std::function<void(CFaultAllocator*, CRecordingSink*, int k)> arm;
  std::function<void(CFaultAllocator*, CRecordingSink*)> disarm;
  bool bPersistent;
  int cSamplesBefore;  // samples the sink records before the run ends, beyond k
};

const QuietEnd kQuietEnds[] = {
    {"GetBufferFailsOnce",
     [](CFaultAllocator* a, CRecordingSink*, int k) { a->FailGetBuffer(k, E_OUTOFMEMORY, true); },
     [](CFaultAllocator*, CRecordingSink*) {}, false, 0},
    {"GetBufferFailsFromThenOn",
     [](CFaultAllocator* a, CRecordingSink*, int k) { a->FailGetBuffer(k, VFW_E_NOT_COMMITTED, false); },
     [](CFaultAllocator*, CRecordingSink*) {}, true, 0},
    {"GetPointerFailsOnce", [](CFaultAllocator* a, CRecordingSink*, int k) { a->FailGetPointer(k, true); },
     [](CFaultAllocator*, CRecordingSink*) {}, false, 0},
    {"GetPointerFailsFromThenOn",
     [](CFaultAllocator* a, CRecordingSink*, int k) { a->FailGetPointer(k, false); },
     [](CFaultAllocator*, CRecordingSink*) {}, true, 0},
    {"ReceiveFails", [](CFaultAllocator*, CRecordingSink* s, int k) { s->AnswerReceive(E_FAIL, size_t(k)); },
     [](CFaultAllocator*, CRecordingSink* s) { s->AnswerReceive(S_OK); }, false, 1},
    {"ReceiveAnswersFalse",
     [](CFaultAllocator*, CRecordingSink* s, int k) { s->AnswerReceive(S_FALSE, size_t(k)); },
     [](CFaultAllocator*, CRecordingSink* s) { s->AnswerReceive(S_OK); }, false, 1},
};

class QuietEnds : public ::testing::TestWithParam<QuietEnd> {
 protected:
  CReleaseCheck check;
  void TearDown() override {
    EXPECT_EQ(check.Leftovers(), "");
    EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
  }
};

TEST_P(QuietEnds, AtEverySampleTheRunEndsWithoutEndOfStreamAndTheNextRunCarriesOn) {
  // Buffers of 2000 bytes hold four frames: 25 frames make seven samples.
  const std::vector<BYTE> bytes = Frames(25);
  const QuietEnd& c = GetParam();
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE("fault on sample " + std::to_string(k));
    CFaultAllocator* pAllocator = CFaultAllocator::Create();
    ASSERT_NE(pAllocator, nullptr);
    {
      CFaultGraph g(bytes);
      g.Source()->UseAllocator(pAllocator);
      g.Source()->GrantBuffers(2000, 3);
      ASSERT_EQ(g.Connect(), S_OK);
      c.arm(pAllocator, g.Sink(), k);
      const int flushes = g.Source()->GetCounts().beginFlush;
      ASSERT_EQ(g.Run(), S_OK);
      ASSERT_TRUE(WaitForIdleWorker(g.Source(), flushes)) << "the run did not end";
      EXPECT_EQ(g.Sink()->EndOfStreamCount(), 0);
      EXPECT_EQ(g.Sink()->SampleCount(), size_t(k + c.cSamplesBefore));
      ASSERT_EQ(g.Stop(), S_OK);
      EXPECT_TRUE(pAllocator->FailingSamplesReleased());

      // A new run starts from the cursor; while the fault lasts it ends
      // again, once it is gone the stream plays to its end.
      c.disarm(pAllocator, g.Sink());
      const int flushesAgain = g.Source()->GetCounts().beginFlush;
      ASSERT_EQ(g.Run(), S_OK);
      if (c.bPersistent) {
        ASSERT_TRUE(WaitForIdleWorker(g.Source(), flushesAgain));
        EXPECT_EQ(g.Sink()->EndOfStreamCount(), 0);
      } else {
        ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs)) << "the next run did not reach the end";
      }
      ASSERT_EQ(g.Stop(), S_OK);
      const DeliveryReport r = g.Delivery(true);
      EXPECT_EQ(r.error, "");
      // A refused last sample took the last frame with it; the cursor stays
      // there, so the next run sends that frame again.
      const bool lastFrameAgain = c.cSamplesBefore == 1 && k == 6;
      EXPECT_EQ(r.frames, c.bPersistent ? 4 * k : lastFrameAgain ? 26 : 25);
      EXPECT_TRUE(pAllocator->FailingSamplesReleased());
    }
    DropReference(pAllocator);
  }
}

std::string QuietEndName(const ::testing::TestParamInfo<QuietEnd>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, QuietEnds, ::testing::ValuesIn(kQuietEnds), QuietEndName);

// ---- a last frame cut short after a gap, sought past the end twice

TEST(CutLastFrameAfterAGap, EachSeekPastTheEndIsARestartThoughItsTimesEqualTheLast) {
  const CReleaseCheck check;
  // Two frames, a second part's Info frame (a gap), and a frame whose end
  // the source lacks: it is indexed but cannot go out.
  const std::vector<BYTE> bytes = StreamBytes()
                                      .Frames(mp3::kMpeg1_44k_128k, 2)
                                      .XingFrame(mp3::kMpeg1_44k_128k, mp3::XingFields())
                                      .Frames(mp3::kMpeg1_44k_128k, 1)
                                      .Cut(100)
                                      .bytes();
  const REFERENCE_TIME kPastTheEnd = 3600LL * 10000000;
  {
    CFaultGraph g(bytes);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.Frames().Count(), 3);
    ASSERT_TRUE(FollowsGap(g.Frames().Entry(1), g.Frames().Entry(2)));
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
    ASSERT_EQ(g.SeekTo(kPastTheEnd), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(2, kBoundMs));
    ASSERT_EQ(g.Stop(), S_OK);
    ASSERT_EQ(g.SeekTo(kPastTheEnd), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(3, kBoundMs));
    ASSERT_EQ(g.Stop(), S_OK);

    // The two frames; the gap's discontinuity with nothing (the cut frame);
    // then each seek restarts at the cut frame with nothing, at the same
    // times both times.
    const std::vector<CRecordingSink::SampleRecord> samples = g.Sink()->Samples();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].lActualLength, 2 * mp3::LayerThreeFrameLength(mp3::kMpeg1_44k_128k));
    EXPECT_EQ(samples[1].lActualLength, 0);
    EXPECT_TRUE(samples[1].bDiscontinuity);
    EXPECT_EQ(samples[1].llMediaStart, samples[0].llMediaStop);
    for (size_t k = 2; k < 4; ++k) {
      SCOPED_TRACE("sample " + std::to_string(k));
      EXPECT_EQ(samples[k].lActualLength, 0);
      EXPECT_TRUE(samples[k].bDiscontinuity);
      EXPECT_EQ(samples[k].llMediaStart, kPastTheEnd);
      EXPECT_EQ(samples[k].rtStart, 0);
    }
    const DeliveryReport r = g.Delivery(false);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.restarts, 3);
    EXPECT_EQ(r.endOfStreams, 3);
    EXPECT_EQ(r.frames, 2);
  }
  EXPECT_EQ(check.Leftovers(), "");
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
}

// ---- a stop at the frame before a gap, then a later stop: the next run
// plays on past the gap, its first sample a discontinuity as at any gap.

TEST(StopBeforeAGap, TheRunAfterALaterStopOpensWithTheGapsDiscontinuity) {
  const CReleaseCheck check;
  const std::vector<BYTE> bytes = StreamBytes()
                                      .Frames(mp3::kMpeg1_44k_128k, 3)
                                      .XingFrame(mp3::kMpeg1_44k_128k, mp3::XingFields())
                                      .Frames(mp3::kMpeg1_44k_128k, 3)
                                      .bytes();
  {
    CFaultGraph g(bytes);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.Frames().Count(), 6);
    ASSERT_TRUE(FollowsGap(g.Frames().Entry(2), g.Frames().Entry(3)));
    // The stop inside the third frame: the run ends with it.
    LONGLONG stop = g.Frames().Entry(2).rtEndTime - 1;
    ASSERT_EQ(g.Chain().Seeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
    ASSERT_EQ(g.Stop(), S_OK);
    stop = g.Frames().Entry(5).rtEndTime;
    ASSERT_EQ(g.Chain().Seeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.Sink()->WaitForEndOfStream(2, kBoundMs));
    ASSERT_EQ(g.Stop(), S_OK);
    const std::vector<CRecordingSink::SampleRecord> samples = g.Sink()->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].lActualLength, 3 * mp3::LayerThreeFrameLength(mp3::kMpeg1_44k_128k));
    EXPECT_EQ(samples[1].lActualLength, 3 * mp3::LayerThreeFrameLength(mp3::kMpeg1_44k_128k));
    EXPECT_TRUE(samples[1].bDiscontinuity);
    EXPECT_EQ(samples[1].llMediaStart, samples[0].llMediaStop);
    const DeliveryReport r = g.Delivery(false);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(r.frames, 6);
  }
  EXPECT_EQ(check.Leftovers(), "");
  EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
}

// ---- a downstream that blocks or holds while a seek or a stop arrives

class Downstream : public ::testing::Test {
 protected:
  CReleaseCheck check;
  void TearDown() override {
    EXPECT_EQ(check.Leftovers(), "");
    EXPECT_EQ(NativeAllocatorOutstandingSamples(), 0);
  }
  // 60 frames: four samples of 8000 bytes; the middle is at 30 frames.
  const std::vector<BYTE> bytes = Frames(60);
  const REFERENCE_TIME kMiddle = 30 * 260625;
};

TEST_F(Downstream, BlockedInReceiveWhenASeekArrives) {
  CFaultGraph g(bytes);
  ASSERT_EQ(g.Connect(), S_OK);
  g.Sink()->BlockReceive(true);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitUntilBlocked(kBoundMs));
  // The flush before the pause frees the blocked Receive, so the seek ends.
  EXPECT_EQ(g.SeekTo(kMiddle), S_OK);
  g.Sink()->BlockReceive(false);
  ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
  ASSERT_EQ(g.Stop(), S_OK);
  const DeliveryReport r = g.Delivery(true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.restarts, 2);
  EXPECT_EQ(r.endOfStreams, 1);
}

TEST_F(Downstream, BlockedInReceiveWhenAStopArrives) {
  CFaultGraph g(bytes);
  ASSERT_EQ(g.Connect(), S_OK);
  g.Sink()->BlockReceive(true);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitUntilBlocked(kBoundMs));
  // The stop waits for the worker, which waits in Receive until the
  // downstream lets go, as it does when the graph stops it.
  HRESULT hrStop = E_UNEXPECTED;
  std::thread stopper([&] { hrStop = g.Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g.Sink()->BlockReceive(false);
  stopper.join();
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(g.Chain().State(), State_Stopped);
  EXPECT_EQ(g.Sink()->EndOfStreamCount(), 0);
  // Running again carries on to the end.
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
  ASSERT_EQ(g.Stop(), S_OK);
  const DeliveryReport r = g.Delivery(true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.frames, 60);
  EXPECT_EQ(r.endOfStreams, 1);
}

TEST_F(Downstream, HoldingEverySampleWhenASeekArrives) {
  CFaultGraph g(bytes);
  g.Source()->GrantBuffers(2000, 3);
  ASSERT_EQ(g.Connect(), S_OK);
  g.Sink()->HoldSamples(true);
  ASSERT_EQ(g.Run(), S_OK);
  // With all three buffers held the worker waits in GetBuffer.
  ASSERT_TRUE(g.Sink()->WaitForSamples(3, kBoundMs));
  ASSERT_TRUE(WaitUntil([] { return NativeAllocatorWaitingThreads() > 0; }));
  // The flush makes the sink give the samples back, so the seek ends.
  EXPECT_EQ(g.SeekTo(kMiddle), S_OK);
  g.Sink()->HoldSamples(false);
  g.Sink()->ReleaseHeld();
  ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
  ASSERT_EQ(g.Stop(), S_OK);
  const DeliveryReport r = g.Delivery(true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.restarts, 2);
  EXPECT_EQ(r.endOfStreams, 1);
}

TEST_F(Downstream, HoldingEverySampleWhenAStopArrives) {
  CFaultGraph g(bytes);
  g.Source()->GrantBuffers(2000, 3);
  ASSERT_EQ(g.Connect(), S_OK);
  g.Sink()->HoldSamples(true);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitForSamples(3, kBoundMs));
  ASSERT_TRUE(WaitUntil([] { return NativeAllocatorWaitingThreads() > 0; }));
  // The stop waits for the worker, which waits for a buffer until the
  // downstream gives its samples back, as it does when it stops.
  HRESULT hrStop = E_UNEXPECTED;
  std::thread stopper([&] { hrStop = g.Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g.Sink()->HoldSamples(false);
  g.Sink()->ReleaseHeld();
  stopper.join();
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(g.Sink()->EndOfStreamCount(), 0);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(g.Sink()->WaitForEndOfStream(1, kBoundMs));
  ASSERT_EQ(g.Stop(), S_OK);
  const DeliveryReport r = g.Delivery(true);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.frames, 60);
  EXPECT_EQ(r.endOfStreams, 1);
}

TEST_F(Downstream, AskingForTheStopPositionAtTheEndWhileAStopArrives) {
  // A renderer at the end of the stream asks upstream where the stream
  // stops, on the worker's thread, while the graph is stopping the filter:
  // the stop waits for the worker, so the answer must not wait for the stop.
  CFaultGraph g(bytes);
  ASSERT_EQ(g.ConnectSource(), S_OK);
  CAskingSink* pAsking = WithCreatorReference(new CAskingSink(g.Sink()));
  ASSERT_EQ(g.Chain().Out()->Connect(pAsking, nullptr), S_OK);
  pAsking->HoldEndOfStream(true);
  ASSERT_EQ(g.Run(), S_OK);
  ASSERT_TRUE(pAsking->WaitUntilHeld(kBoundMs));
  HRESULT hrStop = E_UNEXPECTED;
  std::thread stopper([&] { hrStop = g.Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pAsking->HoldEndOfStream(false);
  stopper.join();
  EXPECT_EQ(hrStop, S_OK);
  EXPECT_EQ(pAsking->LastAnswer(), S_OK);
  EXPECT_EQ(g.Sink()->EndOfStreamCount(), 1);
  ASSERT_EQ(g.Chain().Out()->Disconnect(), S_OK);
  pAsking->Disconnect();
  EXPECT_EQ(RefCountOf(pAsking), 1u);
  DropReference(pAsking);
}

}  // namespace

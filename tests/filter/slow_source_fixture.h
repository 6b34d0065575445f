// The graph fixture with a source that delivers slowly: a stream of a few
// megabytes from a medium of a few megabytes a second, so that the frame
// index built behind the connection is still being built when the first
// samples go out. Beside it, the same stream played from memory with its
// index complete before the run, which a slow run is held against.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/filter/graph_fixture.h"
#include "tests/support/event_graph.h"
#include "tests/support/medium_source.h"

// 8 MB/s, reading ahead 128 KiB, on the steady clock: a 4 MB stream takes
// the builder half a second, its first two windows (all the connection
// waits for) and the first sample a few tens of milliseconds.
inline const CMediumSource::Medium kSlowShare = {"a share at 8 MB/s", 8e6, 0, 128 * 1024};

// 9,500 frames of kFrame, 3.96 MB, 4 min 7.6 s: 500 samples of 19 frames.
constexpr int kLongFrames = 19 * 500;
inline mp3::StreamBytes LongStream() { return mp3::StreamBytes().Frames(kFrame, kLongFrames); }

// A time inside frame k (0 first) of kFrame frames: a seek to it starts
// with that frame.
inline REFERENCE_TIME InsideFrame(int k) { return FramesDuration(k) + FramesDuration(1) / 2; }

// The index's entries, read once the index is complete.
inline std::vector<FrameIndexEntry> IndexEntries(const CMpegAudioStream& stream) {
  stream.WaitForIndex();
  return std::vector<FrameIndexEntry>(stream.Index().begin(), stream.Index().end());
}

// "" when both runs delivered the same samples (bytes, times, media times
// and flags), else the first that differs.
inline std::string SampleDifference(const std::vector<CRecordingSink::SampleRecord>& got,
                                    const std::vector<CRecordingSink::SampleRecord>& want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    const auto& a = got[i];
    const auto& b = want[i];
    const std::string at = "sample " + std::to_string(i) + ": ";
    if (a.bytes != b.bytes) return at + "other bytes";
    if (a.hrTime != b.hrTime || a.rtStart != b.rtStart || a.rtStop != b.rtStop)
      return at + "times " + std::to_string(a.rtStart) + ".." + std::to_string(a.rtStop) + ", not " +
             std::to_string(b.rtStart) + ".." + std::to_string(b.rtStop);
    if (a.hrMediaTime != b.hrMediaTime || a.llMediaStart != b.llMediaStart || a.llMediaStop != b.llMediaStop)
      return at + "other media times";
    if (a.bDiscontinuity != b.bDiscontinuity || a.bSyncPoint != b.bSyncPoint || a.bPreroll != b.bPreroll)
      return at + "other flags";
  }
  if (got.size() != want.size())
    return std::to_string(got.size()) + " samples, not " + std::to_string(want.size());
  return "";
}

// What a whole run from memory gave.
struct PlayedFromMemory {
  std::vector<CRecordingSink::SampleRecord> samples;
  std::string events;
  std::vector<FrameIndexEntry> index;
};

class SlowSourceTest : public GraphTest {
 protected:
  CMediumSource* NewMediumSource(const mp3::StreamBytes& bytes, const CMediumSource::Medium& medium = kSlowShare) {
    CMediumSource* p = CMediumSource::Create(bytes.bytes(), medium);
    sources.push_back(p);
    return p;
  }
  // A slow source of these bytes and a new sink, both connected.
  CMediumSource* ConnectSlow(const mp3::StreamBytes& bytes) {
    CMediumSource* p = NewMediumSource(bytes);
    EXPECT_EQ(chain->ConnectSource(p), S_OK);
    EXPECT_EQ(chain->ConnectSink(NewSink()), S_OK);
    return p;
  }
  // The filter reports to graph, a member: the fixture's TearDown lets the
  // filter go before the graph goes.
  void JoinEventGraph() { ASSERT_EQ(chain->Filter()->JoinFilterGraph(&graph, L"Zarvent"), S_OK); }
  int EventCount(long lCode) const {
    int n = 0;
    for (const CEventGraph::Event& e : graph.Events()) n += e.lCode == lCode;
    return n;
  }

  const CMpegAudioStream& Stream() const { return Parser()->Stream(); }
  // The seeking answers as they stand.
  REFERENCE_TIME Duration() const {
    REFERENCE_TIME d = -1;
    EXPECT_EQ(chain->Seeking()->GetDuration(&d), S_OK);
    return d;
  }
  REFERENCE_TIME StopPosition() const {
    REFERENCE_TIME stop = -1;
    EXPECT_EQ(chain->Seeking()->GetStopPosition(&stop), S_OK);
    return stop;
  }
  REFERENCE_TIME AvailableLatest() const {
    LONGLONG earliest = -1, latest = -1;
    EXPECT_EQ(chain->Seeking()->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_EQ(earliest, 0);
    return latest;
  }

  // The stream played to its end on a chain of its own from a memory
  // source, its index complete before the run began.
  static PlayedFromMemory PlayFromMemory(const mp3::StreamBytes& bytes) {
    PlayedFromMemory played;
    CGraphChain reference(&CMpegAudioParser::CreateInstance);
    CComPtr<CMemorySource> pSource;
    pSource.Attach(CMemorySource::Create(bytes.bytes()));
    CComPtr<CRecordingSink> pSink;
    pSink.Attach(CRecordingSink::Create());
    EXPECT_EQ(reference.Connect(pSource.Get(), pSink.Get()), S_OK);
    const CMpegAudioStream& stream = static_cast<CMpegAudioParser*>(reference.Object())->Stream();
    played.index = IndexEntries(stream);
    EXPECT_TRUE(reference.RunToEnd(kWaitMs));
    EXPECT_EQ(reference.Stop(), S_OK);
    played.samples = pSink->Samples();
    played.events = EventSummary(pSink->Events());
    reference.Teardown();
    return played;
  }

  // What stood as each sample arrived: read on the streaming thread at the
  // end of its Receive, one entry a sample, in order.
  struct Arrival {
    bool bIndexComplete;
    REFERENCE_TIME rtLatest;      // GetAvailable's
    LONGLONG llSourceAvailable;   // what the medium had of the file
  };
  void WatchArrivals(CMediumSource* pSource) {
    Sink()->CallAtReceiveEnd([this, pSource] {
      const Arrival a{Stream().IsIndexComplete(), AvailableLatest(), pSource->AvailableNow()};
      std::lock_guard<std::mutex> lock(m_ArrivalsLock);
      m_Arrivals.push_back(a);
    });
  }
  std::vector<Arrival> Arrivals() {
    std::lock_guard<std::mutex> lock(m_ArrivalsLock);
    return m_Arrivals;
  }

  CEventGraph graph;

 private:
  std::mutex m_ArrivalsLock;
  std::vector<Arrival> m_Arrivals;
};

// Samples recorded after the last EndFlush (all of them without one).
inline size_t FirstAfterLastFlush(const std::vector<CRecordingSink::Event>& events) {
  size_t first = 0, n = 0;
  for (const auto& e : events) {
    if (e.kind == CRecordingSink::EventKind::kSample) ++n;
    if (e.kind == CRecordingSink::EventKind::kEndFlush) first = n;
  }
  return first;
}

// The bytes of frames from..end of a stream of kFrame frames.
inline std::vector<BYTE> BytesFromFrame(const mp3::StreamBytes& bytes, int frame) {
  const std::vector<BYTE>& all = bytes.bytes();
  return std::vector<BYTE>(all.begin() + size_t(frame) * kFrameBytes, all.end());
}

// The filter under test in a chain memory source -> filter -> recording
// sink, and the check after every test that all references are gone: the
// filter and its pins were destroyed with the last reference, and nothing
// the test made is left alive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filter/mpeg_audio_parser.h"
#include "filter/parser_input_pin.h"
#include "filter/parser_output_pin.h"
#include "tests/support/graph_chain.h"
#include "tests/support/graph_release_check.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/recording_sink.h"
#include "tests/support/references.h"

// A bound for waits that should end at once; only a fault reaches it.
constexpr DWORD kWaitMs = 20000;

// 417 bytes and 1152 samples at 44.1 kHz per frame; 19 frames fill an
// 8000-byte sample.
constexpr uint32_t kFrame = mp3::kMpeg1_44k_128k;
constexpr LONG kFrameBytes = 417;

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override { chain.reset(new CGraphChain(&CMpegAudioParser::CreateInstance)); }

  void TearDown() override {
    chain->Teardown();
    EXPECT_TRUE(chain->FilterDestroyed()) << "the filter outlived its last reference";
    chain.reset();
    for (CMemorySource* p : sources) {
      EXPECT_EQ(p->RefCount(), 1u) << "a source reference was not released";
      DropReference(p);
    }
    for (CRecordingSink* p : sinks) {
      EXPECT_EQ(p->RefCount(), 1u) << "a sink reference was not released";
      DropReference(p);
    }
    EXPECT_EQ(check.Leftovers(), "");
  }

  CMemorySource* NewSource(const mp3::StreamBytes& bytes) {
    sources.push_back(CMemorySource::Create(bytes.bytes()));
    return sources.back();
  }
  CRecordingSink* NewSink() {
    sinks.push_back(CRecordingSink::Create());
    return sinks.back();
  }
  // Source of these bytes and a new sink, both connected.
  void ConnectAll(const mp3::StreamBytes& bytes) {
    ASSERT_EQ(chain->ConnectSource(NewSource(bytes)), S_OK);
    ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  }

  CMpegAudioParser* Parser() const { return static_cast<CMpegAudioParser*>(chain->Object()); }
  CStreamPuller& Puller() const { return Parser()->InputPin()->Puller(); }
  CRecordingSink* Sink() const { return chain->Sink(); }

  CReleaseCheck check;  // made first: counts before anything of the test
  std::unique_ptr<CGraphChain> chain;
  std::vector<CMemorySource*> sources;
  std::vector<CRecordingSink*> sinks;
};

// A filter of its own, outside any chain, whose pins nobody has asked for
// yet: one reference, or NULL when it cannot be made.
inline IBaseFilter* NewBareFilter() {
  HRESULT hr = S_OK;
  CUnknown* pObject = CMpegAudioParser::CreateInstance(nullptr, &hr);
  IBaseFilter* pFilter = nullptr;
  if (pObject == nullptr ||
      FAILED(pObject->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter))))
    return nullptr;
  return pFilter;
}

// A bare filter connected between a source and a sink as a graph connects
// it, its pins handed out (one reference each, the caller's to drop):
// S_OK, or the answer of the first step that did not give S_OK.
inline HRESULT ConnectBareFilter(IBaseFilter* pFilter, IPin* pSource, IPin* pSink, IPin** ppIn, IPin** ppOut) {
  HRESULT hr = pFilter->FindPin(L"In", ppIn);
  if (hr == S_OK) hr = pFilter->FindPin(L"Out", ppOut);
  if (hr == S_OK) hr = pSource->Connect(*ppIn, nullptr);
  if (hr == S_OK) hr = (*ppOut)->Connect(pSink, nullptr);
  return hr;
}

// The bytes the sink received, back to back.
inline std::vector<BYTE> Delivered(const std::vector<CRecordingSink::SampleRecord>& samples,
                                   size_t from = 0) {
  std::vector<BYTE> out;
  for (size_t i = from; i < samples.size(); ++i)
    out.insert(out.end(), samples[i].bytes.begin(), samples[i].bytes.end());
  return out;
}

// The time n frames of kFrame last, truncated once to 100-ns units: where
// the n-th frame ends, and where a sample that ends with it stops.
inline REFERENCE_TIME FramesDuration(int n) { return mp3::FramesTime(n, 44100); }

inline const char* KindName(CRecordingSink::EventKind k) {
  switch (k) {
    case CRecordingSink::EventKind::kSample: return "sample";
    case CRecordingSink::EventKind::kRefusedWhileFlushing: return "refused";
    case CRecordingSink::EventKind::kBeginFlush: return "begin-flush";
    case CRecordingSink::EventKind::kEndFlush: return "end-flush";
    case CRecordingSink::EventKind::kEndOfStream: return "end-of-stream";
    case CRecordingSink::EventKind::kNewSegment: return "new-segment";
  }
  return "?";
}

// The kinds of the recorded events, samples folded: "sample*3 begin-flush ...".
inline std::string EventSummary(const std::vector<CRecordingSink::Event>& events) {
  std::string out;
  for (size_t i = 0; i < events.size();) {
    size_t j = i;
    while (j < events.size() && events[j].kind == events[i].kind) ++j;
    if (!out.empty()) out += ' ';
    out += KindName(events[i].kind);
    if (j - i > 1) out += "*" + std::to_string(j - i);
    i = j;
  }
  return out;
}

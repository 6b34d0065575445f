// One memory source -> filter -> recording sink chain for the fault and
// stress tests, with bounded calls for what could hang, and the check at
// the end that everything was released.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filter/mpeg_audio_parser.h"
#include "tests/reliability/delivery_check.h"
#include "tests/reliability/frame_match.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/graph_chain.h"
#include "tests/support/memory_source.h"
#include "tests/support/recording_sink.h"
#include "tests/support/references.h"

// A bound for waits that end at once unless something is wrong.
constexpr DWORD kBoundMs = 20000;

class CFaultGraph {
 public:
  explicit CFaultGraph(const std::vector<BYTE>& bytes)
      : m_Bytes(bytes),
        m_Chain(&CMpegAudioParser::CreateInstance),
        m_pSource(CMemorySource::Create(bytes)),
        m_pSink(CRecordingSink::Create()) {}
  ~CFaultGraph() { Close(); }
  CFaultGraph(const CFaultGraph&) = delete;
  CFaultGraph& operator=(const CFaultGraph&) = delete;

  CGraphChain& Chain() { return m_Chain; }
  CMemorySource* Source() { return m_pSource; }
  CRecordingSink* Sink() { return m_pSink; }
  const CMpegAudioStream& Stream() { return static_cast<CMpegAudioParser*>(m_Chain.Object())->Stream(); }

  HRESULT ConnectSource() { return m_Chain.ConnectSource(m_pSource); }
  HRESULT Connect() { return m_Chain.Connect(m_pSource, m_pSink); }
  // The frames of the filter's index, once the source is connected.
  const CFrameMatcher& Frames() {
    if (!m_pFrames) m_pFrames.reset(new CFrameMatcher(m_Bytes, Stream().Index()));
    return *m_pFrames;
  }
  DeliveryReport Delivery(bool bRunsReachTheEnd) { return CheckDelivery(*m_pSink, Frames(), bRunsReachTheEnd); }

  HRESULT Bounded(const char* what, HRESULT (CGraphChain::*call)()) {
    HRESULT hr = E_UNEXPECTED;
    CallBounded(what, [&] { hr = (m_Chain.*call)(); }, int(kBoundMs));
    return hr;
  }
  HRESULT Run() { return Bounded("Run", &CGraphChain::Run); }
  HRESULT Stop() { return Bounded("Stop", &CGraphChain::Stop); }
  HRESULT SeekTo(REFERENCE_TIME t) {
    HRESULT hr = E_UNEXPECTED;
    CallBounded("SetPositions", [&] { hr = m_Chain.SeekTo(t); }, int(kBoundMs));
    return hr;
  }

  // Tears the chain down and expects nothing of it left.
  void Close() {
    if (m_pSource == nullptr) return;
    m_pFrames.reset();
    CallBounded("Teardown", [&] { m_Chain.Teardown(); }, int(kBoundMs));
    EXPECT_TRUE(m_Chain.FilterDestroyed()) << "the filter outlived its last reference";
    EXPECT_EQ(m_pSource->RefCount(), 1u) << "a source reference was not released";
    EXPECT_EQ(m_pSink->RefCount(), 1u) << "a sink reference was not released";
    DropReference(m_pSource);
    DropReference(m_pSink);
    m_pSource = nullptr;
    m_pSink = nullptr;
  }

 private:
  std::vector<BYTE> m_Bytes;
  CGraphChain m_Chain;
  CMemorySource* m_pSource;
  CRecordingSink* m_pSink;
  std::unique_ptr<CFrameMatcher> m_pFrames;
};

// The output side while the input connects on another thread: until the
// input's connection is complete (probe and index), the output pin offers
// no types, accepts none and refuses to connect; from then on it sees the
// connection's answers: the types made as it completed, and its duration,
// the estimate it gave or, once the index built behind it is complete, the
// exact one. Both orders of the two threads, many rounds; a half-made
// connection shows as a type or a duration other than those (and as a data
// race under ThreadSanitizer).
#include <atomic>
#include <thread>
#include <vector>

#include "tests/filter/graph_fixture.h"
#include "tests/support/gate.h"
#include "tests/support/graph_bounded.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using InputReadyRace = GraphTest;

// What the output pin offers, in order.
std::vector<CMediaType> OfferedTypes(IPin* pOut) {
  std::vector<CMediaType> types;
  IEnumMediaTypes* pEnum = nullptr;
  if (pOut->EnumMediaTypes(&pEnum) != S_OK) return types;
  for (;;) {
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG fetched = 0;
    if (pEnum->Next(1, &pmt, &fetched) != S_OK || fetched != 1) break;
    types.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  DropReference(pEnum);
  return types;
}

bool IsOneOf(const CMediaType& mt, const std::vector<CMediaType>& types) {
  for (const CMediaType& t : types)
    if (t == mt) return true;
  return false;
}

TEST_F(InputReadyRace, TheOutputSideSeesNothingOrTheWholeIndex) {
  // Long enough that the index scan takes a while, with a bit rate change
  // half way, so that a type made from half the index differs.
  const StreamBytes bytes =
      StreamBytes().Frames(kFrame, 3000).Frames(mp3::kMpeg1_44k_320k, 3000);
  CMemorySource* pSource = NewSource(bytes);
  CRecordingSink* pSink = NewSink();
  IPin* pIn = chain->In();
  IPin* pOut = chain->Out();

  // The final answers, from a connection made alone.
  ASSERT_EQ(pSource->Connect(pIn, nullptr), S_OK);
  const std::vector<CMediaType> finalTypes = OfferedTypes(pOut);
  ASSERT_EQ(finalTypes.size(), 2u);
  const REFERENCE_TIME connectDuration = Parser()->Stream().ConnectDuration().rtDuration;
  Parser()->Stream().WaitForIndex();
  REFERENCE_TIME finalDuration = 0;
  ASSERT_EQ(chain->Seeking()->GetDuration(&finalDuration), S_OK);
  ASSERT_EQ(finalDuration, FramesDuration(6000));
  ASSERT_EQ(pSource->Disconnect(), S_OK);
  ASSERT_EQ(pIn->Disconnect(), S_OK);

  std::atomic<int> halfSeen{0}, connectedEarly{0}, roundsConnected{0};
  CallBounded("connections racing the output side", [&] {
    for (int round = 0; round < 80; ++round) {
      const bool bOutputFirst = round % 2 == 0;
      std::atomic<bool> inputDone{false};
      std::atomic<int> started{0};
      const auto waitForBoth = [&] {
        ++started;
        while (started < 2) std::this_thread::yield();
      };
      std::thread input([&] {
        waitForBoth();
        if (!bOutputFirst) std::this_thread::yield();
        EXPECT_EQ(pSource->Connect(pIn, nullptr), S_OK);
        inputDone = true;
      });
      std::thread output([&] {
        waitForBoth();
        if (bOutputFirst) std::this_thread::yield();
        bool bConnected = false;
        do {
          const bool bWasDone = inputDone.load();
          for (const CMediaType& mt : OfferedTypes(pOut))
            if (!IsOneOf(mt, finalTypes)) ++halfSeen;
          REFERENCE_TIME d = 0;
          chain->Seeking()->GetDuration(&d);
          if (d != finalDuration && d != connectDuration && d != 0x3FFFFFFFFFFFFFFF && d != 0) ++halfSeen;
          if (!bConnected && pOut->Connect(pSink, nullptr) == S_OK) {
            bConnected = true;
            AM_MEDIA_TYPE mt = {};
            if (pOut->ConnectionMediaType(&mt) == S_OK) {
              if (!IsOneOf(CMediaType(mt), finalTypes)) ++halfSeen;
              FreeMediaType(mt);
            }
            if (!inputDone.load() && !bWasDone) {
              // Connected before the input said it was done: only right if
              // the input's connection was whole by then.
              if (!Parser()->Stream().IsIndexBuilt()) ++connectedEarly;
            }
          }
        } while (!inputDone.load());
        if (!bConnected) bConnected = pOut->Connect(pSink, nullptr) == S_OK;
        if (bConnected) ++roundsConnected;
      });
      input.join();
      output.join();
      // Apart again for the next round.
      pSink->Disconnect();
      pOut->Disconnect();
      pSource->Disconnect();
      pIn->Disconnect();
    }
  }, 60000);
  EXPECT_EQ(halfSeen, 0) << "the output side saw a half-made connection";
  EXPECT_EQ(connectedEarly, 0);
  EXPECT_EQ(roundsConnected, 80);
}

}  // namespace

// State changes and type queries while the input pin connects or
// disconnects on another thread: each is serialised with the connection or
// refused, never half-applied (and no data race under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "tests/filter/graph_fixture.h"
#include "tests/support/graph_bounded.h"

namespace {

using mp3::StreamBytes;
using ConnectionRace = GraphTest;

TEST_F(ConnectionRace, PauseAndQueryAcceptDuringTheInputsConnection) {
  CMemorySource* pSource = NewSource(StreamBytes().Frames(kFrame, 4000));
  IPin* pIn = chain->In();
  AM_MEDIA_TYPE stream = {};
  stream.majortype = MEDIATYPE_Stream;
  stream.subtype = MEDIASUBTYPE_MPEG1Audio;
  std::atomic<int> unexpected{0};
  CallBounded("Pause and QueryAccept racing the input's connection", [&] {
    for (int round = 0; round < 60; ++round) {
      std::atomic<bool> connecting{true};
      std::thread connector([&] {
        const HRESULT hr = pSource->Connect(pIn, nullptr);
        // A Pause that came first leaves the filter paused: the connection
        // is then refused, whole.
        if (hr != S_OK && hr != VFW_E_NOT_STOPPED) ++unexpected;
        connecting = false;
      });
      std::thread changer([&] {
        while (connecting) {
          const HRESULT hrAccept = pIn->QueryAccept(&stream);
          if (hrAccept != S_OK && hrAccept != S_FALSE) ++unexpected;
          const HRESULT hr = chain->Pause();
          if (hr == S_OK && connecting) {
            // Paused: the connection must not be half made now.
            FILTER_STATE state = State_Stopped;
            chain->Filter()->GetState(0, &state);
            if (state != State_Paused) ++unexpected;
          } else if (hr != VFW_E_WRONG_STATE && hr != S_OK) {
            ++unexpected;
          }
          if (FAILED(chain->Stop())) ++unexpected;
        }
      });
      connector.join();
      changer.join();
      ASSERT_EQ(chain->Stop(), S_OK);
      pSource->Disconnect();
      pIn->Disconnect();
    }
  }, 110000);
  EXPECT_EQ(unexpected, 0);
  // Settled: a connection made alone plays the stream.
  ASSERT_EQ(chain->ConnectSource(pSource), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()).size(), size_t(4000 * kFrameBytes));
}

}  // namespace

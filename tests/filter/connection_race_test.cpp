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
  }, 60000);
  EXPECT_EQ(unexpected, 0);
  // Settled: a connection made alone plays the stream.
  ASSERT_EQ(chain->ConnectSource(pSource), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()).size(), size_t(4000 * kFrameBytes));
}

}  // namespace

namespace {

TEST_F(ConnectionRace, AnInputReconnectedToAnotherStreamNeverLeavesTheOutputWithTheOldType) {
  const StreamBytes first = StreamBytes().Frames(kFrame, 200);
  const StreamBytes sameKind = StreamBytes().Frames(kFrame, 300);
  const StreamBytes otherKind = StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 300);
  ConnectAll(first);
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(chain->Out()->ConnectionMediaType(&mt), S_OK);
  const CMediaType oldType(mt);
  FreeMediaType(mt);

  // Another stream of the same format: the output's type still holds, the
  // duration is the new stream's.
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  ASSERT_EQ(chain->ConnectSource(NewSource(sameKind)), S_OK);
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(chain->Seeking()->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, FramesDuration(300));
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()), sameKind.bytes());
  ASSERT_EQ(chain->Stop(), S_OK);

  // Another rate and channel count while the output is connected with the
  // old type: refused, and the output keeps a type that matches nothing
  // streaming.
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  EXPECT_EQ(chain->ConnectSource(NewSource(otherKind)), VFW_E_TYPE_NOT_ACCEPTED);
  AM_MEDIA_TYPE none = {};
  EXPECT_EQ(chain->In()->ConnectionMediaType(&none), VFW_E_NOT_CONNECTED);

  // With the output disconnected first, the new stream connects and the
  // output's types and duration are its own.
  ASSERT_EQ(chain->DisconnectSink(), S_OK);
  ASSERT_EQ(chain->ConnectSource(NewSource(otherKind)), S_OK);
  ASSERT_EQ(chain->ConnectSink(NewSink()), S_OK);
  ASSERT_EQ(chain->Out()->ConnectionMediaType(&mt), S_OK);
  const CMediaType newType(mt);
  FreeMediaType(mt);
  EXPECT_FALSE(newType == oldType);
  ASSERT_GE(newType.cbFormat, 18u);
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(newType.pbFormat);
  EXPECT_EQ(wfx->nSamplesPerSec, 22050u);
  EXPECT_EQ(wfx->nChannels, 1u);
  ASSERT_EQ(chain->Seeking()->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, Parser()->Stream().GetStreamInfo().rtDuration);
  EXPECT_TRUE(chain->RunToEnd(kWaitMs));
  EXPECT_EQ(Delivered(Sink()->Samples()), otherKind.bytes());
}

}  // namespace

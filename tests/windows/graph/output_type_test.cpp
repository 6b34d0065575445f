// The output pin in the runtime's graph takes exactly the two types it
// offers: a Null Renderer, which takes anything, is refused a PCM or video
// type for Zarvent's output, so MP3 frames never go out labelled as PCM;
// the offered types connect, and without a type the first one does.
#include "tests/windows/graph/graph_test_support.h"

#include <cstring>

#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

// {00000001-0000-0010-8000-00AA00389B71}
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

class OutputTypeTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ConnectFileOnly(ExampleFile());
    ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidNullRenderer, &m_Renderer));
    ASSERT_EQ(S_OK, m_Graph.Graph()->AddFilter(m_Renderer.Get(), L"Second Null Renderer"));
    ASSERT_EQ(S_OK, FindPin(m_Renderer.Get(), PINDIR_INPUT, &m_RendererIn));
  }
  void TearDown() override {
    m_RendererIn.Reset();
    m_Renderer.Reset();
    GraphTest::TearDown();
  }

  // Offered type number position, with its format block.
  void Offered(int position, AM_MEDIA_TYPE** ppmt) {
    ASSERT_EQ(S_OK, EnumeratedType(m_Graph.ParserOutput(), position, ppmt));
  }

  CComPtr<IBaseFilter> m_Renderer;
  CComPtr<IPin> m_RendererIn;
};

TEST_F(OutputTypeTest, APcmOrVideoTypeIsRefusedEvenByARendererThatTakesAnything) {
  // 44100 Hz stereo 16-bit PCM, as a decoder would output for the example.
  WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  AM_MEDIA_TYPE pcmType = {};
  pcmType.majortype = MEDIATYPE_Audio;
  pcmType.subtype = kSubtypePcm;
  pcmType.formattype = FORMAT_WaveFormatEx;
  pcmType.cbFormat = sizeof pcm;
  pcmType.pbFormat = reinterpret_cast<BYTE*>(&pcm);
  AM_MEDIA_TYPE videoType = {};
  videoType.majortype = MEDIATYPE_Video;
  videoType.subtype = MEDIASUBTYPE_RGB24;
  videoType.formattype = FORMAT_None;
  for (AM_MEDIA_TYPE* mt : {&pcmType, &videoType}) {
    EXPECT_EQ(S_FALSE, m_Graph.ParserOutput()->QueryAccept(mt));
    EXPECT_EQ(S_OK, m_RendererIn->QueryAccept(mt)) << "the renderer itself takes it";
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), m_RendererIn.Get(), mt));
    CComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_Graph.ParserOutput()->ConnectedTo(peer.Put()));
  }
}

TEST_F(OutputTypeTest, AnOfferedRecordChangedInOneByteIsRefused) {
  for (int position : {0, 1}) {
    AM_MEDIA_TYPE* mt = nullptr;
    Offered(position, &mt);
    mt->pbFormat[4] ^= 1;  // another sample rate
    EXPECT_EQ(S_FALSE, m_Graph.ParserOutput()->QueryAccept(mt)) << position;
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), m_RendererIn.Get(), mt))
        << position;
    DeleteMediaType(mt);
  }
}

TEST_F(OutputTypeTest, EachOfferedTypeConnectsAndWithoutATypeTheFirst) {
  for (int position : {0, 1, -1}) {
    AM_MEDIA_TYPE* mt = nullptr;
    if (position >= 0) Offered(position, &mt);
    ASSERT_EQ(S_OK, m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), m_RendererIn.Get(), mt)) << position;
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(S_OK, m_Graph.OutputType(&connected));
    EXPECT_EQ(position == 1 ? 30u : 19u, connected.cbFormat) << position;
    if (mt != nullptr) {
      EXPECT_EQ(0, std::memcmp(mt->pbFormat, connected.pbFormat, mt->cbFormat)) << position;
    }
    FreeMediaType(connected);
    DeleteMediaType(mt);
    ASSERT_EQ(S_OK, m_Graph.Graph()->Disconnect(m_Graph.ParserOutput()));
    ASSERT_EQ(S_OK, m_Graph.Graph()->Disconnect(m_RendererIn.Get()));
  }
}

}  // namespace

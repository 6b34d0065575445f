// The runtime's ACM Wrapper and its MP3 codec against the filter's output
// formats. The codec opens WAVE_FORMAT_MPEGLAYER3 only as the full 30-byte
// Layer-3 record: the ACM Wrapper refuses the filter's first type, the
// plain 19-byte record, and connects with its second. Both answers are
// pinned here, so that a change in the filter or in the runtime shows.
#include "tests/windows/graph/graph_test_support.h"

#include <mmreg.h>
#include <msacm.h>

#include <cstring>

#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

class AcmWrapperTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ConnectFileOnly(ExampleFile());
  }

  // The types the filter's output offers once its input is connected.
  void OfferedFormats(std::vector<std::vector<BYTE>>* pFormats) {
    CComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, m_Graph.ParserOutput()->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* pmt = nullptr;
    while (types->Next(1, &pmt, nullptr) == S_OK) {
      pFormats->emplace_back(pmt->pbFormat, pmt->pbFormat + pmt->cbFormat);
      DeleteMediaType(pmt);
    }
    ASSERT_EQ(2u, pFormats->size());
    ASSERT_EQ(19u, (*pFormats)[0].size());
    ASSERT_EQ(30u, (*pFormats)[1].size());
  }

  static MMRESULT OpenToPcm(const WAVEFORMATEX* pSource) {
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = pSource->nChannels;
    pcm.nSamplesPerSec = pSource->nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = WORD(pcm.nChannels * 2);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    HACMSTREAM stream = nullptr;
    const MMRESULT result =
        acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(pSource), &pcm, nullptr, 0, 0, 0);
    if (result == MMSYSERR_NOERROR) acmStreamClose(stream, 0);
    return result;
  }
};

TEST_F(AcmWrapperTest, RefusesTheFirstTypeAndConnectsWithTheSecond) {
  CComPtr<IBaseFilter> wrapper;
  ASSERT_EQ(S_OK, CreateRuntimeFilter(CLSID_ACMWrapper, &wrapper));
  ASSERT_EQ(S_OK, m_Graph.Graph()->AddFilter(wrapper.Get(), L"ACM Wrapper"));
  CComPtr<IPin> wrapperIn;
  ASSERT_EQ(S_OK, FindPin(wrapper.Get(), PINDIR_INPUT, &wrapperIn));
  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, m_Graph.ParserOutput()->EnumMediaTypes(types.Put()));
  AM_MEDIA_TYPE* offered[2] = {};
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, types->Next(2, offered, &fetched));
  ASSERT_EQ(2u, fetched);

  // The wrapper's own answers to the filter's two types.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, wrapperIn->ReceiveConnection(m_Graph.ParserOutput(), offered[0]));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED,
            m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), wrapperIn.Get(), offered[0]));
  CComPtr<IPin> peer;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, m_Graph.ParserOutput()->ConnectedTo(peer.Put()));
  EXPECT_EQ(S_OK, wrapperIn->QueryAccept(offered[1]));

  // Without a type the output tries both, and the second is taken.
  ASSERT_EQ(S_OK, m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), wrapperIn.Get(), nullptr));
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(S_OK, m_Graph.OutputType(&connected));
  ASSERT_EQ(30u, connected.cbFormat);
  EXPECT_EQ(0, std::memcmp(connected.pbFormat, offered[1]->pbFormat, 30));
  FreeMediaType(connected);
  ASSERT_EQ(S_OK, m_Graph.ParserOutput()->ConnectedTo(peer.Put()));
  EXPECT_EQ(wrapperIn.Get(), peer.Get());
  DeleteMediaType(offered[0]);
  DeleteMediaType(offered[1]);
}

TEST_F(AcmWrapperTest, CodecRefusesTheNineteenByteRecordAndOpensTheThirtyByteOne) {
  std::vector<std::vector<BYTE>> formats;
  OfferedFormats(&formats);
  EXPECT_EQ(MMRESULT(ACMERR_NOTPOSSIBLE),
            OpenToPcm(reinterpret_cast<const WAVEFORMATEX*>(formats[0].data())));
  EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR),
            OpenToPcm(reinterpret_cast<const WAVEFORMATEX*>(formats[1].data())));
}

TEST_F(AcmWrapperTest, TheThirtyByteRecordReadsAsTheSdksLayer3Record) {
  std::vector<std::vector<BYTE>> formats;
  OfferedFormats(&formats);
  MPEGLAYER3WAVEFORMAT full;
  ASSERT_EQ(sizeof full, formats[1].size());
  std::memcpy(&full, formats[1].data(), sizeof full);
  // The same WAVEFORMATEX as the 19-byte record but for cbSize.
  EXPECT_EQ(0, std::memcmp(formats[0].data(), formats[1].data(), 16));
  EXPECT_EQ(WAVE_FORMAT_MPEGLAYER3, full.wfx.wFormatTag);
  EXPECT_EQ(MPEGLAYER3_WFX_EXTRA_BYTES, full.wfx.cbSize);
  EXPECT_EQ(MPEGLAYER3_ID_MPEG, full.wID);
  EXPECT_EQ(DWORD(MPEGLAYER3_FLAG_PADDING_OFF), full.fdwFlags);
  // The example is 128 kbit/s at 44.1 kHz: 144 x 128000 / 44100.
  EXPECT_EQ(417, full.nBlockSize);
  EXPECT_EQ(1, full.nFramesPerBlock);
  EXPECT_EQ(1393, full.nCodecDelay);
}

}  // namespace

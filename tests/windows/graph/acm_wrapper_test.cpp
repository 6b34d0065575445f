// The runtime's ACM Wrapper and its MP3 codec against the filter's output
// format. The codec opens WAVE_FORMAT_MPEGLAYER3 only as the full 30-byte
// Layer-3 record; the filter offers the plain 19-byte record, so the ACM
// Wrapper refuses the connection. Both sides are pinned here, so that a
// change in the filter or in the runtime shows.
#include "tests/windows/graph/graph_test_support.h"

#include <mmreg.h>
#include <msacm.h>

#include <cstring>

#include "tools/windows/graph/runtime_classes.h"

namespace {

class AcmWrapperTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    CComPtr<IBaseFilter> filter = NewFilter();
    ASSERT_TRUE(filter);
    ASSERT_EQ(S_OK, m_Graph.Create(filter.Get()));
    ASSERT_EQ(S_OK, m_Graph.ConnectFile(ExampleFile()));
  }

  // The type the filter's output offers once its input is connected.
  void OfferedFormat(std::vector<BYTE>* pFormat) {
    CComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, m_Graph.ParserOutput()->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(S_OK, types->Next(1, &pmt, nullptr));
    pFormat->assign(pmt->pbFormat, pmt->pbFormat + pmt->cbFormat);
    DeleteMediaType(pmt);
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

TEST_F(AcmWrapperTest, RefusesTheConnectionFromTheFilter) {
  CComPtr<IBaseFilter> wrapper;
  ASSERT_EQ(S_OK, CreateRuntimeFilter(CLSID_ACMWrapper, &wrapper));
  ASSERT_EQ(S_OK, m_Graph.Graph()->AddFilter(wrapper.Get(), L"ACM Wrapper"));
  CComPtr<IPin> wrapperIn;
  ASSERT_EQ(S_OK, FindPin(wrapper.Get(), PINDIR_INPUT, &wrapperIn));
  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, m_Graph.ParserOutput()->EnumMediaTypes(types.Put()));
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &pmt, nullptr));

  // The wrapper's own answer to the filter's one type.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, wrapperIn->ReceiveConnection(m_Graph.ParserOutput(), pmt));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED,
            m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), wrapperIn.Get(), pmt));
  // Without a type the output tries all it has, and none is taken.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
            m_Graph.Graph()->ConnectDirect(m_Graph.ParserOutput(), wrapperIn.Get(), nullptr));
  DeleteMediaType(pmt);
  CComPtr<IPin> peer;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, m_Graph.ParserOutput()->ConnectedTo(peer.Put()));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, wrapperIn->ConnectedTo(peer.Put()));
}

TEST_F(AcmWrapperTest, CodecRefusesTheNineteenByteRecord) {
  std::vector<BYTE> format;
  OfferedFormat(&format);
  ASSERT_EQ(19u, format.size());
  EXPECT_EQ(MMRESULT(ACMERR_NOTPOSSIBLE),
            OpenToPcm(reinterpret_cast<const WAVEFORMATEX*>(format.data())));
}

TEST_F(AcmWrapperTest, CodecOpensTheSameStreamAsAThirtyByteRecord) {
  std::vector<BYTE> format;
  OfferedFormat(&format);
  ASSERT_EQ(19u, format.size());
  MPEGLAYER3WAVEFORMAT full = {};
  std::memcpy(&full.wfx, format.data(), sizeof(WAVEFORMATEX));
  full.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  full.wID = MPEGLAYER3_ID_MPEG;
  full.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  full.nBlockSize = 417;
  full.nFramesPerBlock = 1;
  EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), OpenToPcm(&full.wfx));
}

}  // namespace

// Intelligent connect from Zarvent's output pin on: the source is connected
// to Zarvent by hand and a PCM sink stands in for the audio device; Render
// or RenderEx of Zarvent's output pin then picks the decoder. The graph's
// own listing says which filters it holds and the types between them.
#include "tests/windows/graph/decode_test_support.h"

#include <cstring>
#include <functional>

#include "tools/windows/graph/graph_listing.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

struct RenderCase {
  const char* name;
  // Decoder placed in the graph beforehand, if any.
  std::function<HRESULT(CComPtr<IBaseFilter>*)> placeDecoder;
  std::function<HRESULT(CDecodeTestGraph*)> render;
  CLSID decoder;      // the decoder the graph then holds
  int type;           // the offered type it connected with
  int tolerance;      // of the PCM against mpg123's
  size_t lost;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class IntelligentConnect : public DecodeTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(IntelligentConnect, PicksTheDecoderAndDecodes) {
  const RenderCase& c = GetParam();
  const char* const file = "stereo-44k-cbr";
  CreateGraph(file);
  if (c.placeDecoder) {
    CComPtr<IBaseFilter> placed;
    ASSERT_EQ(S_OK, c.placeDecoder(&placed));
    ASSERT_EQ(S_OK, m_Graph.Graph()->AddFilter(placed.Get(), L"Placed decoder"));
  }
  ASSERT_EQ(S_OK, c.render(&m_Graph));

  std::vector<ListedFilter> filters;
  ASSERT_EQ(S_OK, ListGraph(m_Graph.Graph(), &filters));
  // Source, Zarvent, one decoder, the sink: nothing else was added.
  EXPECT_EQ(4u, filters.size());
  const ListedFilter* source = FindListedFilter(filters, CLSID_AsyncReader);
  const ListedFilter* zarvent = FindListedFilter(filters, kClsidZarvent);
  const ListedFilter* decoder = FindListedFilter(filters, c.decoder);
  const ListedFilter* sink = FindListedFilter(filters, kClsidPcmSink);
  ASSERT_TRUE(source && zarvent && decoder && sink);
  ASSERT_TRUE(ConnectedOutput(*source));
  EXPECT_EQ(zarvent->name, ConnectedOutput(*source)->peerFilter);
  const ListedPin* out = ConnectedOutput(*zarvent);
  ASSERT_TRUE(out);
  EXPECT_EQ(decoder->name, out->peerFilter);
  ASSERT_TRUE(ConnectedOutput(*decoder));
  EXPECT_EQ(sink->name, ConnectedOutput(*decoder)->peerFilter);
  EXPECT_TRUE(decoder->hasMerit);

  // Zarvent -> decoder: exactly the offered type; decoder -> sink: PCM.
  AM_MEDIA_TYPE* offered = nullptr;
  OfferedType(c.type, &offered);
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, out->type.majortype));
  EXPECT_TRUE(IsEqualGUID(offered->subtype, out->type.subtype));
  EXPECT_EQ(std::vector<BYTE>(offered->pbFormat, offered->pbFormat + offered->cbFormat), out->type.format);
  const ListedType& pcm = ConnectedOutput(*decoder)->type;
  EXPECT_EQ("MEDIASUBTYPE_PCM", GuidName(pcm.subtype));
  ASSERT_GE(pcm.format.size(), sizeof(WAVEFORMATEX));
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, pcm.format.data(), sizeof wfx);
  ExpectPcmOf(wfx, *offered);
  DeleteMediaType(offered);

  RunToEnd();
  const PcmAlignment a = AlignWithReference(file, c.tolerance);
  EXPECT_EQ(0u, a.nUnpaired) << a.Describe();
  EXPECT_EQ(c.lost, a.Lost()) << a.Describe();
  EXPECT_EQ(0u, a.Extra()) << a.Describe();
}

HRESULT RenderPin(CDecodeTestGraph* g) { return g->Render(); }
HRESULT RenderToExisting(CDecodeTestGraph* g) { return g->RenderToExistingRenderers(); }

// The MPEG Layer-3 Decoder (merit 0x00810000) ranks above the MP3 Decoder
// DMO (0x00600800) and the ACM Wrapper (0x005FFFF0); it refuses the first
// type and takes the second. A decoder already in the graph comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntelligentConnect,
    ::testing::Values(
        RenderCase{"Render", nullptr, RenderPin, kClsidMpegLayer3Decoder, 1, kMpegLayer3Tolerance, 0},
        RenderCase{"RenderExToExistingRenderers", nullptr, RenderToExisting, kClsidMpegLayer3Decoder, 1, kMpegLayer3Tolerance, 0},
        // The DMO lost 2 x 1152 samples only while the Info frame was delivered.
        RenderCase{"RenderWithTheDmoInTheGraph", CreateMp3DecoderDmo, RenderPin, kClsidDmoWrapper, 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeTest, MeritsOfTheDecodersAsTheGraphListsThem) {
  CreateGraph("stereo-44k-cbr");
  ASSERT_EQ(S_OK, m_Graph.Render());
  std::vector<ListedFilter> filters;
  ASSERT_EQ(S_OK, ListGraph(m_Graph.Graph(), &filters));
  const ListedFilter* decoder = FindListedFilter(filters, kClsidMpegLayer3Decoder);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(0x00810000u, decoder->merit);
  // The sink is not registered; Zarvent, loaded from its file, is not either.
  EXPECT_FALSE(FindListedFilter(filters, kClsidPcmSink)->hasMerit);
}

}  // namespace

// File Source (Async) -> Zarvent -> one of the runtime's decoders -> PCM
// sink, each link connected by hand, and the PCM held against mpg123's
// decode of the same file (mpg123 --no-gapless -s). Each case states its
// tolerance and the runs of samples the runtime's decoder is known to lose
// or add, so that every other sample must pair with mpg123's:
//
// - MPEG Layer-3 Decoder (GStreamer's mpg123 inside), 30-byte record:
//   byte for byte mpg123's decode in a 64-bit program, within 1 in a 32-bit
//   one (kMpegLayer3Tolerance), nothing lost, nothing added.
// - DMO Wrapper with the MP3 Decoder DMO, either record: values within 2 of
//   mpg123's (it rounds its own way); it loses 576 samples at the end of
//   every input sample that holds an odd number of MPEG-2/2.5 frames, and
//   nothing else. (It lost 2 x 1152 more, near the start and at the end,
//   while the Xing/Info frame was delivered to it; Zarvent no longer does.)
// - ACM Wrapper, 30-byte record, at 128 kbit/s (8000 bytes hold at most
//   0.5 s, all the PCM it emits per input sample): values within 4, nothing
//   lost or added (it added a frame of silence for a delivered Info frame).
#include "tests/windows/graph/decode_test_support.h"

#include <ostream>

#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

enum class Decoder { kMpegLayer3, kDmo, kAcm };

HRESULT CreateDecoder(Decoder d, CComPtr<IBaseFilter>* pFilter) {
  switch (d) {
    case Decoder::kMpegLayer3: return CreateRuntimeFilter(kClsidMpegLayer3Decoder, pFilter);
    case Decoder::kDmo: return CreateMp3DecoderDmo(pFilter);
    case Decoder::kAcm: return CreateRuntimeFilter(CLSID_ACMWrapper, pFilter);
  }
  return E_INVALIDARG;
}

struct DecodeCase {
  const char* name;
  Decoder decoder;
  int type;  // position of the filter's output type: 0 the 19-byte, 1 the 30-byte record
  const char* file;
  int tolerance;  // largest difference from mpg123's value
  size_t lost;    // samples (per channel) the decoder is known to lose
  size_t extra;   // and to add
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ByHand : public DecodeTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(ByHand, DecodesAsMpg123DoesButForTheKnownLosses) {
  const DecodeCase& c = GetParam();
  CreateGraph(c.file);
  CComPtr<IBaseFilter> decoder;
  ASSERT_EQ(S_OK, CreateDecoder(c.decoder, &decoder));
  ASSERT_EQ(S_OK, ConnectWithOfferedType(decoder.Get(), c.type));
  AM_MEDIA_TYPE* offered = nullptr;
  OfferedType(c.type, &offered);

  // The decoder holds exactly the type proposed, and the sink PCM of the stream.
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(S_OK, m_Graph.ParserOutputType(&connected));
  EXPECT_EQ(offered->cbFormat, connected.cbFormat);
  EXPECT_EQ(0, memcmp(offered->pbFormat, connected.pbFormat, offered->cbFormat));
  ExpectPcmOf(m_Graph.Sink()->Format(), connected);
  FreeMediaType(connected);
  DeleteMediaType(offered);

  RunToEnd();
  const PcmAlignment a = AlignWithReference(c.file, c.tolerance);
  SCOPED_TRACE(a.Describe());
  EXPECT_GT(a.nDecoded, 0u);
  EXPECT_EQ(0u, a.nUnpaired) << "samples that no known loss explains";
  EXPECT_LE(a.nMaxDifference, c.tolerance);
  EXPECT_EQ(c.lost, a.Lost());
  EXPECT_EQ(c.extra, a.Extra());
  EXPECT_EQ(a.nReference - c.lost + c.extra, a.nDecoded);
  // Where they are: what is lost includes the stream's last samples; what
  // is added lies in the first two frames.
  if (c.lost > 0) {
    ASSERT_FALSE(a.losses.empty());
    EXPECT_EQ(a.nReference, a.losses.back().nAt + a.losses.back().nSamples) << "the tail is not what was lost";
  }
  for (const PcmRun& e : a.extras) EXPECT_LT(e.nAt, 2u * 1152) << "silence added past the start";
}

// The files: the example (44.1 kHz stereo 128 kbit/s, Info frame),
// stereo-44k-cbr (the same, ID3v2 in front), mono-22k-id3v1 (MPEG-2,
// 32 kbit/s, Info frame, ID3v1 behind), mono-8k (MPEG-2.5, 16 kbit/s, no
// Info frame: two input samples of 55 and 3 frames), stereo-48k-vbr (VBR,
// Xing frame).
INSTANTIATE_TEST_SUITE_P(
    Cases, ByHand,
    ::testing::Values(
        DecodeCase{"MpegLayer3Example", Decoder::kMpegLayer3, 1, "example", kMpegLayer3Tolerance, 0, 0},
        DecodeCase{"MpegLayer3Stereo44kCbr", Decoder::kMpegLayer3, 1, "stereo-44k-cbr", kMpegLayer3Tolerance, 0, 0},
        DecodeCase{"MpegLayer3Mono22k", Decoder::kMpegLayer3, 1, "mono-22k-id3v1", kMpegLayer3Tolerance, 0, 0},
        DecodeCase{"MpegLayer3Mono8k", Decoder::kMpegLayer3, 1, "mono-8k", kMpegLayer3Tolerance, 0, 0},
        DecodeCase{"MpegLayer3Stereo48kVbr", Decoder::kMpegLayer3, 1, "stereo-48k-vbr", kMpegLayer3Tolerance, 0, 0},
        DecodeCase{"DmoExample", Decoder::kDmo, 0, "example", 2, 0, 0},
        DecodeCase{"DmoStereo44kCbr", Decoder::kDmo, 0, "stereo-44k-cbr", 2, 0, 0},
        DecodeCase{"DmoMono22k", Decoder::kDmo, 0, "mono-22k-id3v1", 2, 0, 0},
        DecodeCase{"DmoMono8k", Decoder::kDmo, 0, "mono-8k", 2, 2 * 576, 0},
        DecodeCase{"DmoStereo48kVbr", Decoder::kDmo, 0, "stereo-48k-vbr", 2, 0, 0},
        DecodeCase{"DmoTakesTheThirtyByteRecordToo", Decoder::kDmo, 1, "stereo-44k-cbr", 2, 0, 0},
        DecodeCase{"AcmExample", Decoder::kAcm, 1, "example", 4, 0, 0},
        DecodeCase{"AcmStereo44kCbr", Decoder::kAcm, 1, "stereo-44k-cbr", 4, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file joined from a 44.1 kHz stereo part and a part of another format,
// with and without a tag between them: the parser delivers the first part
// only, the decoder decodes it as mpg123 decodes that part alone, and the
// graph ends with EC_COMPLETE.
TEST_F(DecodeTest, JoinedPartOfAnotherFormatEndsWithTheFirstPart) {
  for (const char* file : {"joined-44k-22k", "joined-44k-8k"}) {
    SCOPED_TRACE(file);
    CreateGraph(file);
    CComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CreateDecoder(Decoder::kMpegLayer3, &decoder));
    ASSERT_EQ(S_OK, ConnectWithOfferedType(decoder.Get(), 1));
    CComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, m_Graph.Graph()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.Put())));
    ASSERT_EQ(S_OK, m_Graph.Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(LONG(kDecodeTimeoutMs), &code));
    EXPECT_EQ(EC_COMPLETE, code);
    ASSERT_EQ(S_OK, m_Graph.Stop());
    const PcmAlignment a = AlignWithReference("stereo-44k-cbr", kMpegLayer3Tolerance);
    SCOPED_TRACE(a.Describe());
    EXPECT_GT(a.nDecoded, 0u);
    EXPECT_EQ(0u, a.nUnpaired);
    EXPECT_EQ(0u, a.Lost());
    EXPECT_EQ(0u, a.Extra());
    events.Reset();
    m_Graph.Teardown();
  }
}

// The decoders that need the 30-byte record refuse the 19-byte one.
TEST_F(DecodeTest, MpegLayer3DecoderAndAcmWrapperRefuseTheNineteenByteRecord) {
  for (Decoder d : {Decoder::kMpegLayer3, Decoder::kAcm}) {
    CreateGraph("stereo-44k-cbr");
    CComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CreateDecoder(d, &decoder));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, ConnectWithOfferedType(decoder.Get(), 0));
    m_Graph.Teardown();
  }
}

}  // namespace

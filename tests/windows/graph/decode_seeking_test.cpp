// A seek in a decode graph, through the graph's own IMediaSeeking (to the
// PCM sink, which passes it to the decoder, and so to Zarvent): the PCM
// that follows is the decode of the stream from the frame the seek lands
// on, as mpg123 decodes the bytes from that frame on (a decoder that starts
// there, with nothing before it).
#include "tests/windows/graph/decode_test_support.h"

#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/stream_reference.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

const char* const kFile = "stereo-44k-cbr";
// make_reference_pcm.sh decodes this file from this frame on.
const size_t kFrame = 100;

class DecodeSeeking : public DecodeTest {
 protected:
  // A time inside frame kFrame, from the frames as the parser indexes them.
  REFERENCE_TIME TimeInsideTheFrame() {
    CComPtr<IPin> sourcePin(m_Graph.SourceOutput());
    CComPtr<IAsyncReader> reader;
    EXPECT_EQ(S_OK, sourcePin.As(IID_IAsyncReader, &reader));
    StreamInfo facts;
    std::vector<IndexedFrame> frames;
    EXPECT_EQ(S_OK, ReadStreamReference(reader.Get(), &facts, &frames));
    if (frames.size() <= kFrame) return 0;
    const REFERENCE_TIME t = (frames[kFrame - 1].rtEndTime + frames[kFrame].rtEndTime) / 2;
    EXPECT_EQ(kFrame, FrameForTime(frames, t));
    return t;
  }

  void ConnectMpegLayer3Decoder() {
    CComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidMpegLayer3Decoder, &decoder));
    ASSERT_EQ(S_OK, ConnectWithOfferedType(decoder.Get(), 1));
  }
};

TEST_F(DecodeSeeking, SeekWhileStoppedDecodesFromTheFrameOfTheTime) {
  CreateGraph(kFile);
  ConnectMpegLayer3Decoder();
  ASSERT_EQ(S_OK, m_Graph.SeekTo(TimeInsideTheFrame()));
  RunToEnd();
  const PcmAlignment a = AlignWithReference(std::string(kFile) + ".from-100", kMpegLayer3Tolerance);
  EXPECT_EQ(a.nReference, a.nDecoded) << a.Describe();
  EXPECT_EQ(a.nReference, a.nPaired) << a.Describe();
}

TEST_F(DecodeSeeking, SeekAfterAFullRunDecodesFromTheFrameAgain) {
  CreateGraph(kFile);
  ConnectMpegLayer3Decoder();
  RunToEnd();
  const PcmAlignment whole = AlignWithReference(kFile, kMpegLayer3Tolerance);
  EXPECT_EQ(whole.nReference, whole.nDecoded) << whole.Describe();
  EXPECT_EQ(whole.nReference, whole.nPaired) << whole.Describe();
  ForgetPcm();
  ASSERT_EQ(S_OK, m_Graph.SeekTo(TimeInsideTheFrame()));
  RunToEnd();
  const PcmAlignment a = AlignWithReference(std::string(kFile) + ".from-100", kMpegLayer3Tolerance);
  EXPECT_EQ(a.nReference, a.nDecoded) << a.Describe();
  EXPECT_EQ(a.nReference, a.nPaired) << a.Describe();
}

}  // namespace

// The output pin's types: the two it offers are the two it accepts, each
// compared by major type, subtype, format type and format block; whatever
// else a downstream pin proposes is refused, so MP3 frames never leave
// under another label.
#include <cstring>
#include <string>
#include <vector>

#include "parser/media_format.h"
#include "tests/filter/graph_fixture.h"
#include "tests/support/references.h"

namespace {

using mp3::StreamBytes;
using OutputType = GraphTest;

// Identifiers that only these tests propose.
// {00000001-0000-0010-8000-00AA00389B71}: the PCM wave format in the audio subtype pattern.
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {73646976-0000-0010-8000-00AA00389B71}: "vids", the video major type.
const GUID kMajorVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {0F6417D6-C318-11D0-A43F-00A0C911F5DA}: FORMAT_None.
const GUID kFormatNone = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x11, 0xF5, 0xDA}};

// A proposed type that owns its format block.
struct Proposal {
  GUID major, sub, format;
  std::vector<BYTE> block;

  // The result borrows the block's storage, so the Proposal must outlive it and its block must not
  // be resized meanwhile. Nobody may free pbFormat. An empty block gives a null pointer with a
  // length of 0.
  AM_MEDIA_TYPE Type() {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = major;
    mt.subtype = sub;
    mt.formattype = format;
    // The same for each proposal, so the cases differ in nothing but their GUIDs and format
    // blocks.
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    mt.cbFormat = ULONG(block.size());
    mt.pbFormat = block.empty() ? nullptr : block.data();
    return mt;
  }
};

// The text names the case in a failure's trace, since the whole table runs in one loop.
struct Case {
  const char* what;
  Proposal proposal;
  bool accepted;
};

class OutputTypeCases : public GraphTest {
 protected:
  // The types the output pin enumerates once the input is connected.
  std::vector<Proposal> Offered() {
    std::vector<Proposal> out;
    IEnumMediaTypes* e = nullptr;
    EXPECT_EQ(chain->Out()->EnumMediaTypes(&e), S_OK);
    AM_MEDIA_TYPE* pmt = nullptr;
    // Next may be given a null count because one type is asked for at a time.
    while (e != nullptr && e->Next(1, &pmt, nullptr) == S_OK) {
      // The block is copied before it is freed. Types from the enumerator belong to the caller,
      // who frees the format block first, as its pointer is stored in the structure freed after
      // it.
      out.push_back({pmt->majortype, pmt->subtype, pmt->formattype,
                     std::vector<BYTE>(pmt->pbFormat, pmt->pbFormat + pmt->cbFormat)});
      CoTaskMemFree(pmt->pbFormat);
      CoTaskMemFree(pmt);
    }
    if (e != nullptr) DropReference(e);
    return out;
  }

  // Needs a connected input, since the cases are derived from the enumerated types. Offsets follow
  // the wave format layout: byte 4 is the low byte of the sample rate, so 0x22 turns 44100
  // (0xAC44) into 44066 (0xAC22). Bytes 24 and 28 start the block size and the codec delay of the
  // Layer-3 record, and byte 18 is the first one after the 18-byte WAVEFORMATEX.
  std::vector<Case> Cases() {
    const std::vector<Proposal> offered = Offered();
    EXPECT_EQ(offered.size(), 2u);
    // Stops before offered[1] would be read past the end. The expectation above has already failed
    // the test by then.
    if (offered.size() != 2) return {};
    const Proposal plain = offered[0], layer3 = offered[1];
    // The helpers take their Proposal by value, so one case's change does not reach the next. The
    // offset must lie within the block.
    auto changed = [](Proposal p, size_t at, BYTE value) {
      p.block[at] = value;
      return p;
    };
    // Growing fills with zeros, so the 31-byte case keeps the 30 valid bytes and is wrong in its
    // length alone.
    auto resized = [](Proposal p, size_t size) {
      p.block.resize(size, 0);
      return p;
    };
    auto with = [](Proposal p, const GUID& major, const GUID& sub, const GUID& format) {
      p.major = major;
      p.sub = sub;
      p.format = format;
      return p;
    };
    // A PCM WAVEFORMATEX for the same stream: 44100 Hz, stereo, 16 bits.
    const std::vector<BYTE> pcm = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
                                   0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
    // Full types only: a type with GUID_NULL in it is no proposal to a
    // connection but a filter on the pin's own types.
    return {
        {"the 19-byte record", plain, true},
        {"the 30-byte Layer-3 record", layer3, true},
        {"PCM", {MEDIATYPE_Audio, kSubtypePcm, FORMAT_WaveFormatEx, pcm}, false},
        {"PCM labelled with the record", with(plain, MEDIATYPE_Audio, kSubtypePcm, FORMAT_WaveFormatEx),
         false},
        {"video", {kMajorVideo, kSubtypePcm, kFormatNone, {}}, false},
        {"the input's stream type", {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, kFormatNone, {}}, false},
        {"the record under another major type",
         with(plain, MEDIATYPE_Stream, MEDIASUBTYPE_ZarventMpegLayer3, FORMAT_WaveFormatEx), false},
        {"the record under another format type",
         with(plain, MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3, kFormatNone), false},
        {"no format block", resized(plain, 0), false},
        {"the 19-byte record cut short", resized(plain, 18), false},
        {"the 30-byte record and one byte more", resized(layer3, 31), false},
        {"another sample rate", changed(plain, 4, 0x22), false},
        {"another extra byte", changed(plain, 18, BYTE(plain.block[18] + 1)), false},
        {"another block size", changed(layer3, 24, BYTE(layer3.block[24] + 1)), false},
        {"another codec delay", changed(layer3, 28, 0), false},
    };
  }
};

TEST_F(OutputTypeCases, QueryAcceptTakesExactlyTheOfferedTypes) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 100))), S_OK);
  for (Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    AM_MEDIA_TYPE mt = c.proposal.Type();
    // A refused type is S_FALSE and not an error code, so a SUCCEEDED test on QueryAccept would
    // take it for accepted.
    EXPECT_EQ(chain->Out()->QueryAccept(&mt), c.accepted ? S_OK : S_FALSE);
  }
}

TEST_F(OutputTypeCases, QueryAcceptRefusesAPartialType) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 100))), S_OK);
  // The major type matches and the two GUID_NULLs are not read as wildcards here, though a
  // connection would treat such a type as a filter.
  Proposal audio = {MEDIATYPE_Audio, GUID_NULL, GUID_NULL, {}};
  AM_MEDIA_TYPE mt = audio.Type();
  EXPECT_EQ(chain->Out()->QueryAccept(&mt), S_FALSE);
}

TEST_F(OutputTypeCases, ConnectionWithAProposedTypeTakesExactlyTheOfferedTypes) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 100))), S_OK);
  for (Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A fresh sink per case, so that nothing from an earlier connection can influence the result.
    CRecordingSink* sink = NewSink();
    AM_MEDIA_TYPE mt = c.proposal.Type();
    EXPECT_EQ(chain->Out()->Connect(sink, &mt), c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
    if (c.accepted) {
      // The block must reach the sink byte for byte, which also tells the two accepted records
      // apart.
      EXPECT_EQ(sink->ConnectionFormat(), c.proposal.block);
      // Each pin is disconnected on its own. Without the output's call the next case would start
      // on a connected pin.
      EXPECT_EQ(chain->Out()->Disconnect(), S_OK);
      EXPECT_EQ(sink->Disconnect(), S_OK);
    } else {
      // A refusal must leave neither side connected, so both ends are asked.
      EXPECT_EQ(sink->Peer(), nullptr);
      IPin* peer = reinterpret_cast<IPin*>(1);
      EXPECT_EQ(chain->Out()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    }
  }
}

TEST_F(OutputType, WithoutAProposalTheFirstOfferedTypeConnects) {
  ConnectAll(StreamBytes().Frames(kFrame, 100));
  // The first type offered is the short record, so the length of the sink's block tells which one
  // was chosen.
  EXPECT_EQ(Sink()->ConnectionFormat().size(), size_t(kFormatRecordSize));
}

TEST_F(OutputType, RefusedWhileTheInputIsUnconnected) {
  // Nothing to compare with: even the record of a real stream is refused.
  const StreamInfo info = {44100, 2, 0, 41700, 0, 26062500};
  // The block is a well-formed record, so the refusal below comes from the missing input and not
  // from the bytes.
  std::vector<BYTE> block(kLayer3RecordSize);
  BuildLayer3Record(info, block.data());
  Proposal p = {MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3, FORMAT_WaveFormatEx, block};
  AM_MEDIA_TYPE mt = p.Type();
  EXPECT_EQ(chain->Out()->QueryAccept(&mt), S_FALSE);
}

TEST_F(OutputType, AfterANewSourceOnlyItsTypesAreAccepted) {
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(kFrame, 100))), S_OK);
  std::vector<BYTE> first(kLayer3RecordSize);
  // Built while the first source is connected, because the stream's data has to be copied before
  // the disconnect.
  BuildLayer3Record(Parser()->Stream().GetStreamInfo(), first.data());
  ASSERT_EQ(chain->DisconnectSource(), S_OK);
  ASSERT_EQ(chain->ConnectSource(NewSource(StreamBytes().Frames(mp3::kMpeg2_22k_64k_Mono, 50))), S_OK);
  std::vector<BYTE> second(kLayer3RecordSize);
  BuildLayer3Record(Parser()->Stream().GetStreamInfo(), second.data());
  // If the two streams gave equal records, the checks below would contradict each other, so the
  // test stops here.
  ASSERT_NE(first, second);
  Proposal old = {MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3, FORMAT_WaveFormatEx, first};
  Proposal now = {MEDIATYPE_Audio, MEDIASUBTYPE_ZarventMpegLayer3, FORMAT_WaveFormatEx, second};
  AM_MEDIA_TYPE oldType = old.Type(), newType = now.Type();
  // The old type was valid a moment ago. Taking it now would mean that the pin still compares with
  // the first stream.
  EXPECT_EQ(chain->Out()->QueryAccept(&oldType), S_FALSE);
  EXPECT_EQ(chain->Out()->QueryAccept(&newType), S_OK);
}

}  // namespace

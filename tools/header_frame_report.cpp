/*
 * Reports the header frame the parser found, once as JSON and once as aligned text lines. Both
 * forms read the same HeaderFrameFacts and the same agreement checks from the stream, and both
 * take the original length from OriginalSamples through SamplesToReferenceTime, so they cannot
 * differ in the figures. Nothing is computed about the frame here beyond units. An absent item
 * becomes null in the JSON and is left out or shown as a dash in the text.
 */
#include "tools/header_frame_report.h"

#include <cstdio>
#include <string>

#include "parser/sample_clock.h"
#include "tools/file_stream.h"
#include "tools/format.h"

namespace {

// floor(samples x 10^7 / rate): the time of a sample count, as the clock
// gives whole frames.
REFERENCE_TIME SamplesToReferenceTime(LONGLONG samples, LONG rate) {
  if (rate <= 0 || samples <= 0) return 0;
  // Whole seconds and the remainder are scaled apart, because samples x 10^7 would pass 64 bits on
  // a huge count. 66150 samples at 44100 Hz give 1 x 10^7 plus 22050 x 10^7 / 44100 = 5000000, so
  // 15000000.
  const uint64_t s = uint64_t(samples), r = uint64_t(rate);
  return REFERENCE_TIME((s / r) * 10000000u + (s % r) * 10000000u / r);
}

std::string GainText(BOOL bHas, LONG tenths) {
  if (!bHas) return "-";
  // The gain is held in tenths of a dB and the sign is always written: -65 prints as -6.5 dB, 20
  // as +2.0 dB.
  return Format("%+.1f dB", double(tenths) / 10.0);
}

void GainJson(CJsonWriter& json, const char* key, bool bHas, LONG tenths) {
  if (bHas)
    json.Double(key, double(tenths) / 10.0, 1);
  else
    json.Null(key);
}

}  // namespace

void WriteHeaderFrame(CJsonWriter& json, const CMpegAudioStream& stream) {
  const HeaderFrameFacts& h = stream.HeaderFrame();
  // The caller has already written the key, so each path through here has to write exactly one
  // value, this null included.
  if (h.kind == HeaderFrameKind::kNone) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.String("kind", HeaderFrameKindName(h.kind));
  json.Integer("position", h.llPosition);
  json.Integer("bytes", h.lLength);
  if (h.bHasFrames)
    json.Integer("declared_frames", LONGLONG(h.ulFrames));
  else
    json.Null("declared_frames");
  if (h.bHasBytes)
    json.Integer("declared_bytes", LONGLONG(h.ulBytes));
  else
    json.Null("declared_bytes");
  json.Bool("frames_agree", stream.HeaderFrameFramesAgree());
  json.Bool("bytes_agree", stream.HeaderFrameBytesAgree());
  json.Bool("toc", h.bHasToc);
  // A key is out now, so both branches below must supply its value; the same holds for
  // original_length.
  json.Key("lame");
  if (h.bHasLameTag) {
    json.BeginObject();
    json.String("encoder", h.szEncoder);
    json.Integer("delay", h.lEncoderDelay);
    json.Integer("padding", h.lEncoderPadding);
    GainJson(json, "track_gain_db", h.bHasTrackGain, h.lTrackGain);
    GainJson(json, "album_gain_db", h.bHasAlbumGain, h.lAlbumGain);
    json.Bool("crc_ok", h.bTagCrcValid);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("original_length");
  const LONGLONG samples = stream.OriginalSamples();
  // A negative count means there is no original length. Zero is a length like the others and is
  // written with a duration of 0.
  if (samples >= 0) {
    const REFERENCE_TIME rt = SamplesToReferenceTime(samples, stream.GetStreamInfo().nSampleRate);
    json.BeginObject();
    json.Integer("samples", samples);
    json.Integer("duration", rt);
    // The same time in seconds: scale 7 because the unit is 100 ns, so 15000000 is written as 1.5.
    json.Decimal("duration_seconds", rt, 7);
    json.EndObject();
  } else {
    json.Null();
  }
  json.EndObject();
}

void PrintHeaderFrame(const CMpegAudioStream& stream, int labelWidth) {
  const HeaderFrameFacts& h = stream.HeaderFrame();
  if (h.kind == HeaderFrameKind::kNone) return;
  // Each tool aligns its summary's values in a column of its own.
  const auto line = [labelWidth](const char* label, const std::string& text) {
    std::printf("  %-*s%s\n", labelWidth, label, text.c_str());
  };
  // Each part brings its own leading comma, so whichever of them are present join up without a
  // special case.
  std::string counts;
  if (h.bHasFrames) counts += Format(", %lu frames", (unsigned long)h.ulFrames);
  if (h.bHasBytes) counts += Format(", %lu bytes", (unsigned long)h.ulBytes);
  if (h.bHasToc) counts += ", TOC";
  line("header frame:", Format("%s at byte %lld (%ld bytes, not indexed)%s", HeaderFrameKindName(h.kind),
                               (long long)h.llPosition, long(h.lLength), counts.c_str()));
  if (!stream.HeaderFrameFramesAgree())
    line("warning:", Format("the header frame declares %lu frames, the index holds %ld", (unsigned long)h.ulFrames,
                            long(stream.Index().Count())));
  if (!stream.HeaderFrameBytesAgree())
    line("warning:", Format("the header frame declares %lu bytes, its frames span others", (unsigned long)h.ulBytes));
  if (h.bHasLameTag) {
    // A wrong tag CRC does not hide the tag's values; they are printed with the verdict beside
    // them.
    line("encoder:", Format("%s, delay %ld, padding %ld samples, tag CRC %s", h.szEncoder, long(h.lEncoderDelay),
                            long(h.lEncoderPadding), h.bTagCrcValid ? "ok" : "wrong"));
    line("replay gain:", Format("track %s, album %s", GainText(h.bHasTrackGain, h.lTrackGain).c_str(),
                                GainText(h.bHasAlbumGain, h.lAlbumGain).c_str()));
  }
  const LONGLONG samples = stream.OriginalSamples();
  if (samples >= 0) {
    const REFERENCE_TIME rt = SamplesToReferenceTime(samples, stream.GetStreamInfo().nSampleRate);
    line("original:", Format("%lld samples, %s (%lld x 100 ns) without the encoder's delay and padding",
                             (long long)samples, FormatDuration(rt).c_str(), (long long)rt));
  }
}

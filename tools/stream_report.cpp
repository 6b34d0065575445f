/*
 * Puts a probe's verdict and an index's figures into the words and JSON that the tools print.
 * Refusal wording comes from a switch over the verdict; the overload that also takes a reader
 * first looks for a known container in the bytes and falls back to that switch. JSON goes through
 * a writer that the caller owns, so keys and nesting are shared work: the stream and gap writers
 * each put out one complete value after a key the caller has written, while the accepted report is
 * left open. The text helpers print straight to stdout or return a string.
 */
#include "tools/stream_report.h"

#include <cstdio>

#include "tools/container_signature.h"
#include "tools/format.h"
#include "tools/json.h"

// The failure code appears where the source itself failed, and the position where the bytes
// decided. For a frame header that never came, the position is where the search began; for a
// source that ended, it is how far the search got.
std::string RefusalReason(const ProbeReport& r) {
  const long long at = r.llPosition;
  // HRESULT is 32 bits on both targets; the code is shown as its bits.
  const unsigned hr = unsigned(r.hr);
  switch (r.verdict) {
    case ProbeVerdict::kNoReader: return Format("the source offers no reader (0x%08X)", hr);
    case ProbeVerdict::kLengthFailed: return Format("the source's length is unavailable (0x%08X)", hr);
    case ProbeVerdict::kStartUnreadable:
      // S_FALSE is a success code, so no read error happened: the source was just too short. It
      // gets its own sentence instead of an error text showing 0x00000001.
      if (r.hr == S_FALSE) return Format("the source ends at byte %lld, before any frame header", at);
      return Format("byte %lld could not be read (0x%08X)", at, hr);
    case ProbeVerdict::kSourceEnded:
      return Format("the source ends before a frame header (search reached byte %lld)", at);
    case ProbeVerdict::kStartCode:
      return Format("MPEG start code 00 00 01 at byte %lld: a system or video stream", at);
    case ProbeVerdict::kAdtsHeader: return Format("AAC ADTS header at byte %lld", at);
    case ProbeVerdict::kNoFrameHeader:
      return Format("no Layer III frame header followed by two more frames in %ld positions from byte %lld",
                    long(CMpegAudioStream::kSearchPositions), at);
    case ProbeVerdict::kOtherFormat: return Format("%s, not MPEG audio", OtherFormatName(r.format));
    case ProbeVerdict::kOtherLayer:
      return Format("%s Layer %s audio, not Layer III (frames from byte %lld)", HeaderVersionName(r.header),
                    HeaderLayer(r.header) == 1 ? "I" : "II", at);
    case ProbeVerdict::kNotRun:
    case ProbeVerdict::kAccepted: break;
  }
  return std::string();
}

std::string RefusalReason(const ProbeReport& r, IAsyncReader* pReader) {
  // Only a refusal for what the bytes are; a source that could not be read
  // keeps its own reason.
  switch (r.verdict) {
    case ProbeVerdict::kSourceEnded:
    case ProbeVerdict::kStartCode:
    case ProbeVerdict::kAdtsHeader:
    case ProbeVerdict::kNoFrameHeader: {
      // An empty name means that no container was recognised; the verdict's own wording below is
      // then used.
      const std::string container = ContainerNameOf(pReader);
      if (!container.empty()) return container + ", not MPEG audio";
      break;
    }
    // The verdicts for another format or another layer already say what was found, so they keep
    // their text.
    default: break;
  }
  return RefusalReason(r);
}

// MPEG-2.5 has to be tested first, because the second test can answer MPEG-2 or MPEG-1 but has no
// way to say 2.5.
const char* HeaderVersionName(FrameHeader h) {
  if (HeaderIsMpeg25(h)) return "MPEG-2.5";
  return HeaderLsf(h) ? "MPEG-2" : "MPEG-1";
}

const char* MpegVersionName(const StreamInfo& info) {
  // The low sampling frequencies of MPEG-2.5 are below those of MPEG-2.
  if (!info.bLowSamplingFreq) return "MPEG-1";
  // 16000 Hz is the lowest MPEG-2 rate, so it still counts as MPEG-2, while 12000, 11025 and 8000
  // Hz give MPEG-2.5. Without the flag tested above, the rate is not looked at.
  return info.nSampleRate < 16000 ? "MPEG-2.5" : "MPEG-2";
}

// The two options work separately: detail decides whether any duration is written, and pIndex
// whether frame count, bit rates and end are. The "at_connect" object needs both, so an index
// passed with kProbe adds its counts but no duration.
void WriteStreamFacts(CJsonWriter& json, const StreamInfo& info, StreamFactsDetail detail,
                      const IndexFacts* pIndex) {
  const bool bDuration = detail != StreamFactsDetail::kProbe;
  json.BeginObject();
  json.Integer("sample_rate", info.nSampleRate);
  json.Integer("channels", info.nChannelCount);
  json.Integer("lsf", info.bLowSamplingFreq);
  json.Integer("data_start", info.llDataStart);
  json.Integer("data_end", info.llDataEnd);
  if (bDuration) {
    json.Integer("duration", info.rtDuration);
  }
  json.String("version", MpegVersionName(info));
  // A constant is enough here, since the probe refuses the other layers with a verdict of their
  // own.
  json.Integer("layer", 3);
  if (bDuration) {
    // The duration counts units of 100 ns, so the 7 is the number of decimal places: 26122449
    // units are 2.6122449 seconds. The integer field above keeps the raw count, and "time_base"
    // names its unit.
    json.Decimal("duration_seconds", info.rtDuration, 7);
    json.String("time_base", "1/10000000");
  }
  if (pIndex != nullptr) {
    if (bDuration) {
      // The index is whole: its duration is exact. A host connecting the
      // file may see an estimate first.
      json.String("duration_source", DurationSourceText(DurationSource::kIndexed, HeaderFrameKind::kNone));
      json.Key("at_connect");
      json.BeginObject();
      json.Integer("duration", pIndex->atConnect.rtDuration);
      json.Decimal("duration_seconds", pIndex->atConnect.rtDuration, 7);
      json.String("source", pIndex->atConnectSource);
      json.EndObject();
    }
    json.Integer("frame_count", pIndex->frames);
    json.Key("bit_rate");
    json.BeginObject();
    json.Integer("min", pIndex->minRate);
    json.Integer("max", pIndex->maxRate);
    json.Double("mean", pIndex->meanRate, 1);
    json.EndObject();
    json.Key("end");
    json.BeginObject();
    json.String("reason", pIndex->end.reason);
    json.Integer("position", pIndex->end.llPosition);
    json.Integer("unindexed_bytes", pIndex->end.llUnindexed);
    json.EndObject();
  }
  json.EndObject();
}

void WriteGaps(CJsonWriter& json, const CMpegAudioStream& stream) {
  json.BeginArray();
  for (LONG i = 0; i < stream.GapCount(); ++i) {
    const IndexGap& g = stream.Gaps()[i];
    json.BeginObject();
    json.Integer("position", g.llPosition);
    json.Integer("bytes", g.llBytes);
    json.EndObject();
  }
  json.EndArray();
}

// The stream object is already closed on return, so the caller's next call must write another key
// or end the report.
void BeginAcceptedReport(CJsonWriter& json, const std::string& file, const StreamInfo& info,
                         StreamFactsDetail detail, const IndexFacts* pIndex) {
  json.BeginObject();
  json.String("file", file);
  json.Bool("accepted", true);
  json.Key("stream");
  WriteStreamFacts(json, info, detail, pIndex);
}

void PrintGapPositions(const CMpegAudioStream& stream, const char* indent) {
  // With 250 gaps this prints 100 lines and then "and 150 more"; with 100 or fewer the last line
  // is left out.
  const LONG shown = stream.GapCount() < 100 ? stream.GapCount() : 100;
  for (LONG i = 0; i < shown; ++i)
    std::printf("%sat byte %lld: %lld bytes\n", indent, (long long)stream.Gaps()[i].llPosition,
                (long long)stream.Gaps()[i].llBytes);
  if (shown < stream.GapCount()) std::printf("%sand %ld more\n", indent, long(stream.GapCount() - shown));
}

std::string GapsText(const IndexFacts& f) { return Format("%lld (%lld bytes skipped)", f.gaps, f.skipped); }

// Both forms go to stdout, as the file's result and not as a diagnostic, so a script reading JSON
// finds refused files in the same stream as accepted ones.
void PrintRefusal(const std::string& file, bool json, const std::string& reason) {
  if (json) {
    CJsonWriter out(stdout);
    out.BeginObject();
    out.String("file", file);
    out.Bool("accepted", false);
    out.String("reason", reason);
    out.EndObject();
  } else
    std::printf("%s: refused: %s\n", file.c_str(), reason.c_str());
}

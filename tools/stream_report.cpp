#include "tools/stream_report.h"

#include <cstdio>

#include "tools/container_signature.h"
#include "tools/format.h"
#include "tools/json.h"

std::string RefusalReason(const ProbeReport& r) {
  const long long at = r.llPosition;
  // HRESULT is 32 bits on both targets; the code is shown as its bits.
  const unsigned hr = unsigned(r.hr);
  switch (r.verdict) {
    case ProbeVerdict::kNoReader: return Format("the source offers no reader (0x%08X)", hr);
    case ProbeVerdict::kLengthFailed: return Format("the source's length is unavailable (0x%08X)", hr);
    case ProbeVerdict::kStartUnreadable:
      if (r.hr == S_FALSE) return Format("the source ends at byte %lld, before any frame header", at);
      return Format("byte %lld could not be read (0x%08X)", at, hr);
    case ProbeVerdict::kSourceEnded:
      return Format("the source ends before a frame header (search reached byte %lld)", at);
    case ProbeVerdict::kStartCode:
      return Format("MPEG start code 00 00 01 at byte %lld: a system or video stream", at);
    case ProbeVerdict::kAdtsHeader: return Format("AAC ADTS header at byte %lld", at);
    case ProbeVerdict::kNoFrameHeader:
      return Format("no Layer III frame header in %ld positions from byte %lld",
                    long(CMpegAudioStream::kSearchPositions), at);
    case ProbeVerdict::kFreeFormatUnconfirmed:
      return Format("free format (bit-rate index 0) at byte %lld: no second frame header of the stream "
                    "confirms the frame size",
                    at);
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
      const std::string container = ContainerNameOf(pReader);
      if (!container.empty()) return container + ", not MPEG audio";
      break;
    }
    default: break;
  }
  return RefusalReason(r);
}

const char* MpegVersionName(const StreamInfo& info) {
  // The low sampling frequencies of MPEG-2.5 are below those of MPEG-2.
  if (!info.bLowSamplingFreq) return "MPEG-1";
  return info.nSampleRate < 16000 ? "MPEG-2.5" : "MPEG-2";
}

std::string StreamFactsJson(const StreamInfo& info, StreamFactsDetail detail, const IndexFacts* pIndex) {
  std::string s = Format("{\"sample_rate\": %ld, \"channels\": %ld, \"lsf\": %ld, \"data_start\": %lld, "
                         "\"data_end\": %lld",
                         long(info.nSampleRate), long(info.nChannelCount), long(info.bLowSamplingFreq),
                         (long long)info.llDataStart, (long long)info.llDataEnd);
  if (detail != StreamFactsDetail::kProbe) s += Format(", \"duration\": %lld", (long long)info.rtDuration);
  s += Format(", \"version\": \"%s\", \"layer\": 3", MpegVersionName(info));
  if (detail != StreamFactsDetail::kProbe)
    s += Format(", \"duration_seconds\": %.7f, \"time_base\": \"1/10000000\"", double(info.rtDuration) / 1e7);
  if (pIndex != nullptr)
    s += Format(", \"frame_count\": %lld, \"bit_rate\": {\"min\": %ld, \"max\": %ld, \"mean\": %.1f}, "
                "\"end\": {\"reason\": \"%s\", \"position\": %lld, \"unindexed_bytes\": %lld}",
                pIndex->frames, long(pIndex->minRate), long(pIndex->maxRate), pIndex->meanRate, pIndex->end.reason,
                (long long)pIndex->end.llPosition, (long long)pIndex->end.llUnindexed);
  return s + "}";
}

std::string GapsJson(const CMpegAudioStream& stream) {
  std::string s = "[";
  for (LONG i = 0; i < stream.GapCount(); ++i) {
    const IndexGap& g = stream.Gaps()[i];
    s += Format("%s{\"position\": %lld, \"bytes\": %lld}", i ? ", " : "", (long long)g.llPosition,
                (long long)g.llBytes);
  }
  return s + "]";
}

std::string GapsText(const IndexFacts& f) { return Format("%lld (%lld bytes skipped)", f.gaps, f.skipped); }

void PrintRefusal(const std::string& file, bool json, const std::string& reason) {
  if (json)
    std::printf("{\"file\": %s, \"accepted\": false, \"reason\": %s}\n", JsonString(file).c_str(),
                JsonString(reason).c_str());
  else
    std::printf("%s: refused: %s\n", file.c_str(), reason.c_str());
}

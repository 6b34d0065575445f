#include "fuzz/stream_checks.h"

#include <cstring>

#include "fuzz/fuzz_check.h"
#include "parser/frame_header.h"
#include "tests/support/mp3_frames.h"

namespace fuzzcheck {
namespace {

const int64_t kSearchPositions = CMpegAudioStream::kSearchPositions;

// The sign is tested before the cast, which would turn a negative position into a huge one. In 10
// bytes the last readable position is 6.
bool HasWord(const uint8_t* data, size_t size, int64_t p) {
  return p >= 0 && uint64_t(p) + 4 <= size;
}

uint32_t WordAt(const uint8_t* data, int64_t p) { return MakeFrameHeader(data + p); }

// The bytes 00 00 01, with any fourth byte.
bool IsStartCode(uint32_t w) { return (w & 0xFFFFFF00) == 0x00000100; }
// Twelve sync bits with both layer bits zero. FFF1 at the front qualifies; FFFB has layer bits 01
// and does not.
bool IsAdts(uint32_t w) { return (w & 0xFFF00000) == 0xFFF00000 && ((w >> 17) & 3) == 0; }

// Where the header search begins: behind an ID3v2 tag (and the footer of
// a 2.4 tag), else at 0. -1 when the input is too short to tell.
int64_t SearchStart(const uint8_t* data, size_t size) {
  if (size < 4) return -1;
  if (data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
  if (size < 10) return -1;
  int64_t tag = 0;
  for (int i = 6; i < 10; ++i) tag = tag * 128 + data[i];
  const int64_t end = 10 + tag;
  const bool footer = data[3] == 4 && uint64_t(end) + 10 <= size && std::memcmp(data + end, "3DI", 3) == 0 &&
                      data[end + 3] == 4 && std::memcmp(data + end + 6, data + 6, 4) == 0;
  return footer ? end + 10 : end;
}

// A table-rate Layer III frame at q followed by two more of its sample rate
// and channel count, all three whole within the input: a stream no probe
// may pass over. (The probe takes more, frames that reach the end of the
// data; which end that is depends on the tags there.)
bool HasThreeFrames(const uint8_t* data, size_t size, int64_t q) {
  if (!HasWord(data, size, q)) return false;
  const uint32_t first = WordAt(data, q);
  if (!IsValidFrameHeader(first)) return false;
  int64_t at = q;
  for (int i = 0; i < 3; ++i) {
    if (!HasWord(data, size, at)) return false;
    const uint32_t w = WordAt(data, at);
    if (!IsValidFrameHeader(w) || HeaderSampleRate(w) != HeaderSampleRate(first) ||
        HeaderChannelCount(w) != HeaderChannelCount(first))
      return false;
    const LONG length = mp3::LayerThreeFrameLength(w);
    if (length <= 0) return false;
    at += length;
  }
  return uint64_t(at) <= size;
}

// No position from start up to (not including) end opens three whole
// frames of one stream: the search could not have passed one over.
void CheckNoStreamBefore(const uint8_t* data, size_t size, int64_t start, int64_t end) {
  for (int64_t q = start; q < end; ++q)
    FUZZ_CHECK(!HasThreeFrames(data, size, q), "position %lld opens a stream the search passed before %lld",
               (long long)q, (long long)end);
}

}  // namespace

void CheckAcceptedProbe(const uint8_t* data, size_t size, const CMpegAudioStream& stream) {
  const StreamInfo& info = stream.GetStreamInfo();
  const int64_t start = SearchStart(data, size);
  // A header frame first is left out: the data starts after it, and it
  // holds its word where the side information ends, or "VBRI" at 36.
  const HeaderFrameFacts& header = stream.HeaderFrame();
  const int64_t p = header.kind == HeaderFrameKind::kNone ? info.llDataStart : header.llPosition;
  if (header.kind != HeaderFrameKind::kNone) {
    FUZZ_CHECK(info.llDataStart == p + header.lLength, "llDataStart %lld after a %d-byte header frame at %lld",
               (long long)info.llDataStart, int(header.lLength), (long long)p);
    FUZZ_CHECK(p >= 0 && p + header.lLength <= int64_t(size), "header frame at %lld past the input", (long long)p);
    const uint32_t h = WordAt(data, p);
    const bool mono = ((h >> 6) & 3) == 3;
    const int64_t at = p + 4 + (((h >> 19) & 3) == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const bool xing = at + 4 <= int64_t(size) && (std::memcmp(data + at, "Xing", 4) == 0 ||
                                                  std::memcmp(data + at, "Info", 4) == 0);
    const bool vbri = p + 40 <= int64_t(size) && std::memcmp(data + p + 36, "VBRI", 4) == 0;
    FUZZ_CHECK(xing || vbri, "header frame at %lld without its word", (long long)p);
  }
  FUZZ_CHECK(start >= 0, "accepted an input of %zu bytes", size);
  FUZZ_CHECK(p >= start && p < start + kSearchPositions, "llDataStart %lld outside the window at %lld",
             (long long)p, (long long)start);
  FUZZ_CHECK(HasWord(data, size, p), "llDataStart %lld past the input (%zu)", (long long)p, size);
  const uint32_t w = WordAt(data, p);
  FUZZ_CHECK(IsValidFrameHeader(w), "no header at llDataStart %lld (%08x)", (long long)p, w);
  CheckNoStreamBefore(data, size, start, p);
  FUZZ_CHECK(info.nSampleRate == HeaderSampleRate(w), "sample rate %d for %08x",
             int(info.nSampleRate), w);
  FUZZ_CHECK(info.nChannelCount == ((w >> 6 & 3) == 3 ? 1 : 2), "channels %d for %08x",
             int(info.nChannelCount), w);
  FUZZ_CHECK(info.bLowSamplingFreq == (((w >> 19) & 3) == 3 ? 0 : 1), "lsf %d for %08x",
             int(info.bLowSamplingFreq), w);
  // Trailing tags end the data: an ID3v1 block at the end always does.
  const bool tagged = size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0;
  const int64_t most = tagged ? int64_t(size) - 128 : int64_t(size);
  FUZZ_CHECK(info.llDataEnd > p && info.llDataEnd <= most, "llDataEnd %lld, the first frame at %lld, at most %lld",
             (long long)info.llDataEnd, (long long)p, (long long)most);
}

void CheckRefusedProbe(const uint8_t* data, size_t size, const CMpegAudioStream& stream) {
  const ProbeReport& report = stream.LastProbe();
  const int64_t start = SearchStart(data, size);
  const int64_t p = report.llPosition;
  FUZZ_CHECK(stream.GetStreamInfo().llDataEnd == int64_t(size), "a refusal changed llDataEnd");
  switch (report.verdict) {
    case ProbeVerdict::kStartUnreadable:
      FUZZ_CHECK(start < 0, "start bytes refused as unreadable in %zu bytes", size);
      return;
    case ProbeVerdict::kSourceEnded:
      FUZZ_CHECK(start >= 0 && !HasWord(data, size, p), "source ended at readable %lld",
                 (long long)p);
      CheckNoStreamBefore(data, size, start, p);
      return;
    case ProbeVerdict::kStartCode:
    case ProbeVerdict::kAdtsHeader:
    case ProbeVerdict::kOtherLayer: {
      FUZZ_CHECK(start >= 0 && HasWord(data, size, p), "give-up at unreadable %lld", (long long)p);
      const uint32_t w = WordAt(data, p);
      const bool named = report.verdict == ProbeVerdict::kStartCode ? IsStartCode(w) && ((w & 0xFF) == 0xBA || (w & 0xFF) == 0xB3)
                         : report.verdict == ProbeVerdict::kAdtsHeader ? IsAdts(w)
                                                                       : (w & 0xFFE00000) == 0xFFE00000 && ((w >> 17) & 3) >= 2;
      FUZZ_CHECK(named, "give-up verdict %d at %lld for %08x", int(report.verdict), (long long)p, w);
      CheckNoStreamBefore(data, size, start, p);
      return;
    }
    case ProbeVerdict::kOtherFormat:
      FUZZ_CHECK(start >= 0 && p == start && report.format != OtherFormat::kNone, "format refusal at %lld",
                 (long long)p);
      return;
    case ProbeVerdict::kNoFrameHeader:
      FUZZ_CHECK(start >= 0, "no start to search from");
      CheckNoStreamBefore(data, size, start, start + kSearchPositions);
      return;
    default:
      FUZZ_CHECK(false, "refusal %d on a readable memory source", int(report.verdict));
  }
}

namespace {

// Whether bytes [from, to) hold a header frame: a valid header with
// "Xing"/"Info" where its side information ends, or "VBRI" at 36, inside
// them. Such a gap is the index's own step over a joined file's header
// frame, which the frames after it need not confirm as a search's find must.
bool HoldsHeaderFrame(const uint8_t* data, size_t size, int64_t from, int64_t to) {
  if (to > int64_t(size)) to = int64_t(size);
  for (int64_t q = from; q + 4 <= to; ++q) {
    const uint32_t h = WordAt(data, q);
    if (!IsValidFrameHeader(h)) continue;
    const bool mono = ((h >> 6) & 3) == 3;
    const int64_t at = q + 4 + (((h >> 19) & 3) == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (at + 4 <= to && (std::memcmp(data + at, "Xing", 4) == 0 || std::memcmp(data + at, "Info", 4) == 0))
      return true;
    if (q + 40 <= to && std::memcmp(data + q + 36, "VBRI", 4) == 0) return true;
  }
  return false;
}

}  // namespace

size_t CheckIndex(const uint8_t* data, size_t size, const CMpegAudioStream& stream) {
  const StreamInfo& info = stream.GetStreamInfo();
  const CFrameIndex& index = stream.Index();
  const IndexGap* gaps = stream.Gaps();
  const LONG gapCount = stream.GapCount();
  if (index.Empty()) {
    FUZZ_CHECK(info.rtDuration == 0, "empty index with duration %lld", (long long)info.rtDuration);
    FUZZ_CHECK(gapCount == 0, "%d gaps in an empty index", int(gapCount));
    return 0;
  }
  // Frames and gaps tile the stream from llDataStart: a gap begins where a
  // frame (or the data) ends, and the next frame where the gap ends.
  LONG gap = 0;
  int64_t skipped = 0;
  const auto passGap = [&](int64_t at) {
    if (gap < gapCount && gaps[gap].llPosition == at) {
      FUZZ_CHECK(gaps[gap].llBytes > 0 && at + gaps[gap].llBytes <= int64_t(size), "gap %d: %lld bytes at %lld",
                 int(gap), (long long)gaps[gap].llBytes, (long long)at);
      skipped += gaps[gap].llBytes;
      return at + gaps[gap++].llBytes;
    }
    return at;
  };
  FUZZ_CHECK(index.Entry(0).llPosition == passGap(info.llDataStart), "index starts at %lld, llDataStart %lld",
             (long long)index.Entry(0).llPosition, (long long)info.llDataStart);
  size_t count = 0;
  size_t sinceGap = 0;  // entries since the last gap; a gap is followed by three or more
  bool afterGap = gap > 0 && !HoldsHeaderFrame(data, size, gaps[0].llPosition, gaps[0].llPosition + gaps[0].llBytes);
  REFERENCE_TIME previousEnd = 0;
  for (LONG i = 0; i < index.Count(); ++i) {
    const FrameIndexEntry entry = index.Entry(i);
    const FrameIndexEntry* const e = &entry;
    const bool bLast = i + 1 == index.Count();
    ++count;
    ++sinceGap;
    FUZZ_CHECK(HasWord(data, size, e->llPosition), "entry %zu at %lld past the input", count,
               (long long)e->llPosition);
    const uint32_t w = WordAt(data, e->llPosition);
    FUZZ_CHECK(IsValidFrameHeader(w), "entry %zu at %lld: %08x is no header", count,
               (long long)e->llPosition, w);
    FUZZ_CHECK(HeaderSampleRate(w) == info.nSampleRate && HeaderChannelCount(w) == info.nChannelCount,
               "entry %zu at %lld: %08x is of another format", count, (long long)e->llPosition, w);
    // A free-format frame is as long as the stream's free-format size and
    // its padding byte; only a stream whose probe found that size has one.
    const bool freeFormat = ((w >> 12) & 15) == 0;
    const LONG own = freeFormat ? (stream.FreeFormatSize() > 0 ? stream.FreeFormatSize() + LONG((w >> 9) & 1) : 0)
                                : mp3::LayerThreeFrameLength(w);
    FUZZ_CHECK(own > 0, "entry %zu: free-format header %08x indexed without a size", count, w);
    const LONG skew = e->lLength - own;
    if (afterGap && sinceGap <= 2)
      FUZZ_CHECK(skew == 0 && !bLast, "entry %zu after a gap is not confirmed", count);
    if (bLast) {
      FUZZ_CHECK(skew == 0, "last entry %zu: length %d for a %d-byte frame", count, int(e->lLength),
                 int(own));
    } else {
      FUZZ_CHECK(skew >= -1 && skew <= 2, "entry %zu: length %d for a %d-byte frame", count,
                 int(e->lLength), int(own));
      const int64_t end = e->llPosition + e->lLength;
      const int64_t next = passGap(end);
      if (next != end) {
        sinceGap = 0;
        afterGap = !HoldsHeaderFrame(data, size, end, next);
      }
      FUZZ_CHECK(index.Entry(i + 1).llPosition == next, "entry %zu: %lld + %d does not meet the next at %lld",
                 count, (long long)e->llPosition, int(e->lLength), (long long)index.Entry(i + 1).llPosition);
    }
    // Every frame holds 1152 samples (MPEG-1) or 576, whatever its bytes:
    // the n-th ends at n frames' samples over the rate, truncated once, so
    // the ends rise frame by frame by 24 to 72 ms, one unit either way.
    const int64_t samplesPerFrame = info.nSampleRate >= 32000 ? 1152 : 576;
    const int64_t samples = int64_t(count) * samplesPerFrame;
    const REFERENCE_TIME expectedEnd =
        samples / info.nSampleRate * 10000000 + samples % info.nSampleRate * 10000000 / info.nSampleRate;
    FUZZ_CHECK(e->rtEndTime == expectedEnd, "entry %zu: end time %lld, %lld samples end at %lld", count,
               (long long)e->rtEndTime, (long long)samples, (long long)expectedEnd);
    const REFERENCE_TIME step = e->rtEndTime - previousEnd;
    FUZZ_CHECK(step >= 239999 && step <= 720001, "entry %zu: end time %lld after %lld", count,
               (long long)e->rtEndTime, (long long)previousEnd);
    previousEnd = e->rtEndTime;
    if (bLast)
      FUZZ_CHECK(info.rtDuration == e->rtEndTime, "duration %lld, last entry ends at %lld",
                 (long long)info.rtDuration, (long long)e->rtEndTime);
  }
  FUZZ_CHECK(gap == gapCount, "%d of %d gaps lie between no two frames", int(gapCount - gap), int(gapCount));
  FUZZ_CHECK(skipped == stream.SkippedBytes(), "skipped %lld, the gaps hold %lld", (long long)stream.SkippedBytes(),
             (long long)skipped);
  return count;
}

}  // namespace fuzzcheck

// What the index says about a stream, taken from the index alone (no read):
// the frames and bytes, the bit rates, and where and why the scan ended.
#pragma once

#include <string>

#include "parser/mpeg_audio_stream.h"

struct IndexEnd {
  const char* reason;     // "end of source", "resync gave up", "read failed", "last frame cut"
  LONGLONG llPosition;    // the first byte no complete indexed frame covers
  LONGLONG llUnindexed;   // frame data from there to the data end
};

struct IndexFacts {
  long long frames = 0;
  long long bytes = 0;
  LONGLONG llFirst = 0;  // the first frame's position
  LONGLONG llCovered = 0;  // the end of the last frame
  long long gaps = 0;      // places the index stepped over, and their bytes
  long long skipped = 0;
  LONG minRate = 0;      // kbit/s; 0 without frames
  LONG maxRate = 0;
  double meanRate = 0;   // kbit/s over the whole duration
  IndexEnd end = {"end of source", 0, 0};
  // What a host sees as the input connects, before its index is complete
  // (ConnectDurationOf), and its source in words ("indexed", "estimated
  // from the Xing header", ...). The tools' own duration is the index's.
  DurationEstimate atConnect = {0, 0, DurationSource::kIndexed};
  const char* atConnectSource = "indexed";
};

// Adds the index entries one by one (in stream order), then Finish.
class CIndexSummary {
 public:
  explicit CIndexSummary(const StreamInfo& info) : m_Info(info) {}
  // A free-format stream's bit rate (kbit/s, from its frame size): its
  // frames report that rate, which no table entry holds. Set before the
  // first Add: the rates remembered from earlier frames are not redone.
  void SetFreeFormatRate(double kbits) { m_dFreeFormatRate = kbits; }
  // Inline: it runs once a frame of the index.
  void Add(LONGLONG llPosition, LONG lLength, REFERENCE_TIME rtEndTime) {
    if (m_Facts.frames == 0) m_Facts.llFirst = llPosition;
    ++m_Facts.frames;
    m_Facts.bytes += lLength;
    const REFERENCE_TIME rtFrame = rtEndTime - m_rtLastEnd;
    m_rtLastEnd = rtEndTime;
    m_llLastStart = llPosition;
    m_lLastLength = lLength;
    // A pair the memo holds had its rate taken into the range when it
    // went in.
    if (rtFrame > 0) {
      const RateMemo& m = m_Memo[MemoSlot(lLength, rtFrame)];
      if (m.lLength != lLength || m.rtFrame != rtFrame) AddRate(lLength, rtFrame);
    }
  }
  // sourceLength: the source's length in bytes.
  IndexFacts Finish(const IndexStopReport& stop, LONGLONG sourceLength) const;

 private:
  // The (length, playing time) pairs whose table rate is in the range: a
  // constant bit rate gives a handful of such pairs (padding, and the
  // truncation of the end times), and the nearest-rate search would
  // otherwise run for every frame. Each pair has one slot, so a look-up is
  // one comparison; pairs that share a slot only cost the search again. The
  // slot keeps a frame and its padded twin, and end times a unit or two
  // apart, in slots of their own.
  static constexpr int kMemoSlots = 16;
  static int MemoSlot(LONG lLength, REFERENCE_TIME rtFrame) {
    return int((ULONGLONG(lLength) * 4u + ULONGLONG(rtFrame)) & (kMemoSlots - 1));
  }
  struct RateMemo {
    LONG lLength = -1;
    REFERENCE_TIME rtFrame = 0;
  };
  // The frame's table rate into the memo and into the range.
  void AddRate(LONG lLength, REFERENCE_TIME rtFrame);

  StreamInfo m_Info;
  IndexFacts m_Facts;
  RateMemo m_Memo[kMemoSlots];
  double m_dFreeFormatRate = 0;
  REFERENCE_TIME m_rtLastEnd = 0;
  LONGLONG m_llLastStart = 0;
  LONG m_lLastLength = 0;
};

// The facts of a built index of the stream, from its entries.
IndexFacts SummariseIndex(const CMpegAudioStream& stream, LONGLONG sourceLength);

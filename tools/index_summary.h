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
  LONG minRate = 0;      // kbit/s; 0 without frames
  LONG maxRate = 0;
  double meanRate = 0;   // kbit/s over the whole duration
  IndexEnd end = {"end of source", 0, 0};
};

// Adds the index entries one by one (in stream order), then Finish.
class CIndexSummary {
 public:
  explicit CIndexSummary(const StreamInfo& info) : m_Info(info) {}
  // A free-format stream's bit rate (kbit/s, from its frame size): its
  // frames report that rate, which no table entry holds. Set before the
  // first Add: the rates remembered from earlier frames are not redone.
  void SetFreeFormatRate(double kbits) { m_dFreeFormatRate = kbits; }
  void Add(LONGLONG llPosition, LONG lLength, REFERENCE_TIME rtEndTime);
  // sourceLength: the source's length in bytes.
  IndexFacts Finish(const IndexStopReport& stop, LONGLONG sourceLength) const;

 private:
  // The table rate of a frame by its length and playing time, remembered:
  // a constant bit rate gives a handful of such pairs (padding, and the
  // truncation of the end times), and the nearest-rate search would
  // otherwise run for every frame.
  static constexpr int kMemoSlots = 8;
  struct RateMemo {
    LONG lLength = -1;
    REFERENCE_TIME rtFrame = 0;
    LONG lRate = 0;
  };
  LONG FrameRate(LONG lLength, REFERENCE_TIME rtFrame);

  StreamInfo m_Info;
  IndexFacts m_Facts;
  RateMemo m_Memo[kMemoSlots];
  int m_iNextMemo = 0;
  double m_dFreeFormatRate = 0;
  REFERENCE_TIME m_rtLastEnd = 0;
  LONGLONG m_llLastStart = 0;
  LONGLONG m_llCovered = -1;  // the end of the last entry; -1 before the first
};

// The facts of a built index of the stream, from its entries.
IndexFacts SummariseIndex(const CMpegAudioStream& stream, LONGLONG sourceLength);

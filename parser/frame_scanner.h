// The frame scanner: walks the frames from the stream's first one, on a
// reader of its own, and appends an entry for each to the index. Where the
// frames stop and the resync cannot bridge the place (damage, junk, a tag,
// a part of another format), it searches on for the stream's next frame and
// records the bytes it stepped over as a gap; a frame cut short by the
// damage is dropped. It reads the index it appends to and the stream's
// facts, nothing else: it can run apart from the rest of the stream.
#pragma once

#include "parser/frame_index.h"
#include "parser/header_memo.h"
#include "parser/index_gaps.h"
#include "parser/read_ahead.h"
#include "parser/stream_facts.h"

// Why the scan stopped, with the position of the reading that stopped it;
// for tools and tests, the filter goes on with the index it has.
enum class IndexStop {
  kNotRun,
  kReadEnded,     // a read answered S_FALSE: the source ended (hr, position of the read)
  kReadFailed,    // a read failed, or there was no reader (hr, position)
  kResyncGaveUp,  // no header at or around the expected position, and no frame of the stream
                  // after it (position: the expected one)
  kOutOfMemory,   // an entry could not be allocated (position of its frame)
};

struct IndexStopReport {
  IndexStop stop;
  LONGLONG llPosition;
  HRESULT hr;
};

// How the scan ended, and what it learnt of the stream's facts: where the
// audio starts (the resync may find the first frame a byte or two off),
// the header frame's length (widened with it) and the format the clock
// counts by.
struct ScanReport {
  IndexStopReport stop;
  LONGLONG llDataStart;
  LONG lHeaderFrameLength;
  LONG nClockSampleRate;
  LONG nClockChannelCount;
};

// What appends the scan's new entries to the index in place of the index
// itself: a test's fails on purpose, as memory running out would.
class CIndexAppender {
 public:
  // false when memory runs out.
  virtual bool AppendIndexEntry(const FrameIndexEntry& entry) = 0;

 protected:
  ~CIndexAppender() = default;
};

class CFrameScanner {
 public:
  // The scan appends to index, and corrects its last entry (a frame
  // widened by the resync's offset, one dropped as cut short); pAppend,
  // when not NULL, appends in its place.
  CFrameScanner(IAsyncReader* pReader, const StreamFacts& facts, bool bBlockReads, CFrameIndex& index,
                CIndexGaps& gaps, CIndexAppender* pAppend = NULL);
  CFrameScanner(const CFrameScanner&) = delete;
  CFrameScanner& operator=(const CFrameScanner&) = delete;

  // Scans from llFrom (the facts' first audio frame, for a whole index) to
  // where the frames end, appending after the entries the index holds.
  ScanReport Run(LONGLONG llFrom);

 private:
  // A gap the search found takes effect with the frame found after it: a
  // scan that stops first (the read there fails, memory runs out) ends
  // with the frames before the damage, as it would have without the
  // search, and no gap is left after the last frame nor a dropped entry in
  // the blocks (the search for a time relies on both).
  struct PendingGap {
    bool bPending = false;
    LONGLONG llStart = 0;
    bool bDropLast = false;  // the frame before it was cut short: the next frame replaces it
    // The resync's offset at a header frame stepped over: the frame before
    // it is widened by it once the gap is taken (with the frame after it).
    LONG lHeaderFrameSkew = 0;
  };

  // Each step returns false when the scan stops there (m_Report.stop says why).
  // Whether the frame the word opens is a header frame (*pIsHeaderFrame);
  // false when the read that tells it stops the scan.
  bool IsHeaderFrameAt(LONGLONG llPosition, FrameHeader word, LONG length, bool* pIsHeaderFrame);
  void StepOverHeaderFrame(LONG length);
  // The index's own Append, inline, unless an appender stands in.
  bool Append(const FrameIndexEntry& entry) {
    return m_pAppend != NULL ? m_pAppend->AppendIndexEntry(entry) : m_Index.Append(entry);
  }
  bool Resync();
  bool SearchPastDamage();
  // A frame: appended where the last one ended (AppendFrame), or taken
  // after the resync or a gap (TakeFrame), which may widen, drop or replace
  // the entry before it.
  bool AppendFrame(FrameHeader word, LONG length);
  bool TakeFrame(FrameHeader word, LONG length);
  FrameIndexEntry EntryFor(LONG number, FrameHeader word, LONG length) const;
  void StepPastFrame(FrameHeader word, LONG length);
  bool Stop(IndexStop stop, LONGLONG llPosition, HRESULT hr);
  bool StopAtRead(LONGLONG llPosition, HRESULT hr);

  // --- past damage (frame_search.cpp)
  // The scan's measure of a frame of the stream's own format; false for a
  // frame of another one.
  bool MeasureOwnFrame(FrameHeader h, LONG* pLength, double* pSeconds) const;
  HRESULT FindFrameAfterDamage(LONGLONG llExpected, const FrameIndexEntry* pLast, LONGLONG* pFound,
                               LONGLONG* pCutAt);
  HRESULT SearchForward(LONGLONG llFrom, bool bAfterTag, LONGLONG* pFound, LONGLONG* pFirstTaken);
  bool IsConfirmedFrame(LONGLONG llPosition, FrameHeader word);
  LONGLONG TagAt(LONGLONG llPosition, bool bId3v1);
  // Whether the frame at llPosition is a header frame, from its first bytes;
  // a read that does not deliver them ends the scan there, as a header's
  // would (a frame the source's length ends inside is audio).
  HRESULT CheckHeaderFrameAt(LONGLONG llPosition, FrameHeader word, LONG lLength, bool* pIsHeaderFrame);

  const StreamFacts& m_Facts;
  // The headers, resync readings included, come from the bytes read ahead.
  CReadAhead m_Source;
  CFrameIndex& m_Index;
  CIndexGaps& m_Gaps;
  CIndexAppender* const m_pAppend;
  CHeaderMemo m_Measures;

  ScanReport m_Report;
  LONGLONG m_llPosition;
  // The last entry may still be dropped as cut short by a search.
  bool m_bCanDropLast = false;
  PendingGap m_Gap;
  // Looking for the next header around the expected position, m_lSkew
  // bytes off it (-1 to 2).
  bool m_bResyncing = false;
  LONG m_lSkew = 0;
};

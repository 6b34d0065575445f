// A parser stream that opens what tests need to reach: the stream facts,
// the assembler's running times, the trailer the probe read, and a limit on
// the number of index entries that can be allocated (the out-of-memory
// case).
#pragma once

#include "parser/mpeg_audio_stream.h"
#include "tests/support/stream_peek.h"

class CTestStream : public CMpegAudioStream, private CIndexAppender {
 public:
  using CMpegAudioStream::CMpegAudioStream;
  StreamInfo& Info() { return m_Facts.info; }
  const StreamFacts& Facts() const { return m_Facts; }
  // The entries the builder had made visible when its scan first read past
  // the first window: what StartFrameIndex's estimate counted from.
  LONG FirstWindowVisible() const {
    std::lock_guard<std::mutex> lock(m_Progress.lock);
    return m_Progress.lFirstWindowVisible;
  }
  // The facts a probe records for a table-rate stream whose first frame
  // opens with h at llDataStart, in a source of llLength bytes: for the
  // index scan's cases of damage right after the first frames, which the
  // probe takes only once frames confirm them.
  void RecordFirstFrame(FrameHeader h, LONGLONG llDataStart, LONGLONG llLength) {
    m_Facts.info.nSampleRate = HeaderSampleRate(h);
    m_Facts.info.nChannelCount = HeaderChannelCount(h);
    m_Facts.info.bLowSamplingFreq = HeaderLsf(h);
    m_Facts.info.llDataStart = llDataStart;
    m_Facts.info.llDataEnd = llLength;
    m_Facts.llSourceLength = llLength;
    m_Facts.freeFormat.lSize = 0;
    m_bStreamAccepted = true;
  }
  // After count more entries, appending fails; -1 for no limit.
  void LimitEntries(int count) { m_cEntriesLeft = count; }

  const BYTE* TrailerBuffer() const { return m_Facts.trailer; }
  REFERENCE_TIME SampleStart() const { return StreamSampleStart(*this); }
  REFERENCE_TIME RunningEnd() const { return StreamRunningEnd(*this); }
  bool IsDiscontinuityPending() const { return StreamDiscontinuityPending(*this); }

 protected:
  CIndexAppender* IndexAppender() override { return this; }

 private:
  bool AppendIndexEntry(const FrameIndexEntry& entry) override {
    if (m_cEntriesLeft == 0) return false;
    if (m_cEntriesLeft > 0) --m_cEntriesLeft;
    return m_Index.Append(entry);
  }

  int m_cEntriesLeft = -1;
};

// A parser stream that opens what tests need to reach: the stream facts, and
// a limit on the number of index entries that can be allocated (the
// out-of-memory case).
#pragma once

#include "parser/mpeg_audio_stream.h"

class CTestStream : public CMpegAudioStream {
 public:
  using CMpegAudioStream::CMpegAudioStream;
  StreamInfo& Info() { return m_StreamInfo; }
  // The facts a probe records for a table-rate stream whose first frame
  // opens with h at llDataStart, in a source of llLength bytes: for the
  // index scan's cases of damage right after the first frames, which the
  // probe takes only once frames confirm them.
  void RecordFirstFrame(FrameHeader h, LONGLONG llDataStart, LONGLONG llLength) {
    m_StreamInfo.nSampleRate = HeaderSampleRate(h);
    m_StreamInfo.nChannelCount = HeaderChannelCount(h);
    m_StreamInfo.bLowSamplingFreq = HeaderLsf(h);
    m_StreamInfo.llDataStart = llDataStart;
    m_StreamInfo.llDataEnd = llLength;
    m_llSourceLength = llLength;
    m_lFreeFormatSize = 0;
    m_bStreamAccepted = 1;
  }
  // After count more entries, appending fails; -1 for no limit.
  void LimitEntries(int count) { m_cEntriesLeft = count; }

 protected:
  bool AppendIndexEntry(const FrameIndexEntry& entry) override {
    if (m_cEntriesLeft == 0) return false;
    if (m_cEntriesLeft > 0) --m_cEntriesLeft;
    return CMpegAudioStream::AppendIndexEntry(entry);
  }

 private:
  int m_cEntriesLeft = -1;
};

// A parser stream that opens what tests need to reach: the stream facts, and
// a limit on the number of index entries that can be allocated (the
// out-of-memory case).
#pragma once

#include "parser/mpeg_audio_stream.h"

class CTestStream : public CMpegAudioStream {
 public:
  using CMpegAudioStream::CMpegAudioStream;
  StreamInfo& Info() { return m_StreamInfo; }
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

// Tells whether delivered bytes are whole frames of the source, byte for
// byte, in index order: the check every reliability test ends with.
#pragma once

#include <string>
#include <vector>

#include "parser/frame_index.h"
#include "platform/platform.h"

class CFrameMatcher {
 public:
  CFrameMatcher(const std::vector<BYTE>& source, const CFrameIndex& index);

  int Count() const { return int(m_Entries.size()); }
  const FrameIndexEntry& Entry(int i) const { return m_Entries[size_t(i)]; }
  // The ordinal of the entry whose frame starts at llPosition, or -1.
  int EntryAt(LONGLONG llPosition) const;
  // The ordinal of the frame a restart at t starts with: the first frame
  // ending at or after t, else the last.
  int EntryForTime(REFERENCE_TIME t) const;

  // The number of frames that data holds from frame first on, each whole
  // and equal to the source; -1 with the reason when it is anything else.
  int Match(const BYTE* pData, size_t cbData, int first, std::string* pWhy) const;

 private:
  const std::vector<BYTE>& m_Source;
  std::vector<FrameIndexEntry> m_Entries;
};

// The places the index stepped over, in stream order, beside the index:
// one record of 16 bytes each, so a hostile file with a gap every few
// frames costs half of what its entries do.
#pragma once

#include <vector>

#include "parser/frame_index.h"

class CIndexGaps {
 public:
  // false when memory runs out (the scan then ends with what it has).
  // Bytes that begin where the last gap ends are that gap's: a header frame
  // stepped over, then the frame after it dropped as cut, make one place.
  bool Add(LONGLONG llPosition, LONGLONG llBytes);
  void RemoveLast();
  void Clear();

  LONG Count() const { return LONG(m_Gaps.size()); }
  const IndexGap* Data() const { return m_Gaps.empty() ? NULL : m_Gaps.data(); }
  LONGLONG SkippedBytes() const { return m_llSkippedBytes; }

 private:
  std::vector<IndexGap> m_Gaps;
  LONGLONG m_llSkippedBytes = 0;
};

#include "parser/index_gaps.h"

#include <new>

bool CIndexGaps::Add(LONGLONG llPosition, LONGLONG llBytes) {
  if (!m_Gaps.empty() && m_Gaps.back().llPosition + m_Gaps.back().llBytes == llPosition) {
    m_Gaps.back().llBytes += llBytes;
    m_llSkippedBytes += llBytes;
    return true;
  }
  // The count is a LONG, as the index's frame numbers are.
  if (m_Gaps.size() > 0x3FFFFFFF) return false;
  try {
    m_Gaps.push_back(IndexGap{llPosition, llBytes});
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_llSkippedBytes += llBytes;
  return true;
}

void CIndexGaps::RemoveLast() {
  m_llSkippedBytes -= m_Gaps.back().llBytes;
  m_Gaps.pop_back();
}

void CIndexGaps::Clear() {
  // The memory goes too: a released index holds nothing.
  std::vector<IndexGap>().swap(m_Gaps);
  m_llSkippedBytes = 0;
}

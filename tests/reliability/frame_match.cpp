/*
 * Checks delivered bytes against a source buffer frame by frame, taking each frame's place and
 * length from the index entries.
 */
#include "tests/reliability/frame_match.h"

#include <cstring>

// Entries are copied but the source is held by reference, so the byte vector must outlive the
// matcher.
CFrameMatcher::CFrameMatcher(const std::vector<BYTE>& source, const CFrameIndex& index)
    : m_Source(source), m_Entries(index.begin(), index.end()) {
}

int CFrameMatcher::EntryAt(LONGLONG llPosition) const {
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i].llPosition == llPosition) return int(i);
  return -1;
}

int CFrameMatcher::EntryForTime(REFERENCE_TIME t) const {
  // An end time equal to t matches: with ends 100 and 200, t = 100 gives 0 and 101 gives 1. An
  // empty index gives -1.
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i].rtEndTime >= t) return int(i);
  return Count() - 1;
}

int CFrameMatcher::Match(const BYTE* pData, size_t cbData, int first, std::string* pWhy) const {
  size_t offset = 0;
  int frame = first;
  while (offset < cbData) {
    if (frame < 0 || frame >= Count()) {
      *pWhy = "bytes at offset " + std::to_string(offset) + " beyond the last frame";
      return -1;
    }
    const FrameIndexEntry& e = m_Entries[size_t(frame)];
    const size_t length = size_t(e.lLength);
    if (cbData - offset < length) {
      *pWhy = "frame " + std::to_string(frame) + " split at offset " + std::to_string(offset);
      return -1;
    }
    if (e.llPosition < 0 || size_t(e.llPosition) + length > m_Source.size() ||
        std::memcmp(pData + offset, m_Source.data() + e.llPosition, length) != 0) {
      *pWhy = "frame " + std::to_string(frame) + " differs from the source";
      return -1;
    }
    offset += length;
    ++frame;
  }
  // Empty data skips the loop and gives 0 whatever first is, with pWhy untouched.
  return frame - first;
}

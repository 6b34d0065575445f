// The compact frame index's blocks: appended to by the scan, read by frame
// number, by iteration and by time.
#include "parser/frame_index.h"

#include <algorithm>
#include <new>

size_t CFrameIndex::BlockIndexOf(LONG frame) const {
  // Blocks are full but where a frame's offsets did not fit, so the block
  // at frame / kEntriesPerBlock holds the frame, or one before it did not
  // fill and the frame lies further on.
  size_t guess = size_t(frame / kEntriesPerBlock);
  if (guess >= m_Blocks.size()) guess = m_Blocks.size() - 1;
  const Block* pGuess = m_Blocks[guess];
  if (frame >= pGuess->lFirst && frame - pGuess->lFirst < pGuess->lUsed) return guess;
  const auto after = std::partition_point(m_Blocks.begin() + ptrdiff_t(guess), m_Blocks.end(),
                                          [&](const Block* b) { return b->lFirst <= frame; });
  return size_t(after - m_Blocks.begin()) - 1;
}

const CFrameIndex::Block* CFrameIndex::BlockOf(LONG frame) const { return m_Blocks[BlockIndexOf(frame)]; }

CFrameIndex::Iterator CFrameIndex::From(LONG frame) const {
  if (frame >= m_cFrames) return end();
  const size_t iBlock = BlockIndexOf(frame);
  return Iterator(this, iBlock, frame - m_Blocks[iBlock]->lFirst, frame);
}

bool CFrameIndex::AppendInNewBlock(const FrameIndexEntry& entry) {
  if (m_cFrames >= kMaxFrames || entry.lLength < 0 || entry.lLength > kMaxLength) return false;
  Block* pBlock = new (std::nothrow) Block;
  if (pBlock == NULL) return false;
  try {
    m_Blocks.push_back(pBlock);
  } catch (const std::bad_alloc&) {
    delete pBlock;
    return false;
  }
  m_pLast = pBlock;
  pBlock->llBasePosition = entry.llPosition;
  pBlock->rtBaseEnd = entry.rtEndTime;
  pBlock->lFirst = m_cFrames;
  pBlock->lUsed = 1;
  pBlock->positionOffsets[0] = 0;
  pBlock->endOffsets[0] = 0;
  pBlock->lengths[0] = uint16_t(entry.lLength);
  ++m_cFrames;
  return true;
}

void CFrameIndex::WidenLast(LONG bytes) {
  Block* pBlock = m_Blocks.back();
  uint16_t& length = pBlock->lengths[pBlock->lUsed - 1];
  length = uint16_t(LONG(length) + bytes);
}

void CFrameIndex::DropLast() {
  Block* pBlock = m_Blocks.back();
  --m_cFrames;
  if (--pBlock->lUsed == 0) {
    delete pBlock;
    m_Blocks.pop_back();
    m_pLast = m_Blocks.empty() ? NULL : m_Blocks.back();
  }
}

void CFrameIndex::Clear() {
  for (Block* pBlock : m_Blocks) delete pBlock;
  m_Blocks.clear();
  m_Blocks.shrink_to_fit();
  m_pLast = NULL;
  m_cFrames = 0;
}

size_t CFrameIndex::HeapBytes() const { return m_Blocks.size() * sizeof(Block) + m_Blocks.capacity() * sizeof(Block*); }

LONG CFrameIndex::FindForTime(REFERENCE_TIME t) const {
  if (m_cFrames == 0) return kNoFrame;
  // The first block whose last entry ends at or after t, else the last frame.
  const auto block = std::partition_point(m_Blocks.begin(), m_Blocks.end(), [&](const Block* b) {
    return b->Entry(b->lUsed - 1).rtEndTime < t;
  });
  if (block == m_Blocks.end()) return m_cFrames - 1;
  const Block* pBlock = *block;
  // Within it, end times are the base plus offsets that never decrease;
  // a t at or before the base is answered by the block's first entry.
  if (t <= pBlock->rtBaseEnd) return pBlock->lFirst;
  const uint32_t offset = uint32_t(ULONGLONG(t) - ULONGLONG(pBlock->rtBaseEnd));
  const uint32_t* const first = pBlock->endOffsets;
  const uint32_t* const found = std::lower_bound(first, first + pBlock->lUsed, offset);
  return pBlock->lFirst + LONG(found - first);
}

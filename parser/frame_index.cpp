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
  if (frame >= pGuess->lFirst && frame - pGuess->lFirst < pGuess->lUsed.load(std::memory_order_acquire)) return guess;
  const auto after = std::partition_point(m_Blocks.begin() + ptrdiff_t(guess), m_Blocks.end(),
                                          [&](const Block* b) { return b->lFirst <= frame; });
  return size_t(after - m_Blocks.begin()) - 1;
}

const CFrameIndex::Block* CFrameIndex::BlockOf(LONG frame) const { return m_Blocks[BlockIndexOf(frame)]; }

CFrameIndex::Iterator CFrameIndex::From(LONG frame) const {
  if (frame >= Count()) return end();
  const size_t iBlock = BlockIndexOf(frame);
  return Iterator(this, iBlock, frame - m_Blocks[iBlock]->lFirst, frame);
}

namespace {
// The block table's lock, when readers share it.
std::unique_lock<std::mutex> LockTable(std::mutex* pLock) {
  return pLock != NULL ? std::unique_lock<std::mutex>(*pLock) : std::unique_lock<std::mutex>();
}
}  // namespace

bool CFrameIndex::AppendInNewBlock(const FrameIndexEntry& entry) {
  const LONG frames = m_cFrames.load(std::memory_order_relaxed);
  if (frames >= kMaxFrames || entry.lLength < 0 || entry.lLength > kMaxLength) return false;
  Block* pBlock = new (std::nothrow) Block;
  if (pBlock == NULL) return false;
  // Filled before a reader can reach it through the table.
  pBlock->llBasePosition = entry.llPosition;
  pBlock->rtBaseEnd = entry.rtEndTime;
  pBlock->lFirst = frames;
  pBlock->positionOffsets[0] = 0;
  pBlock->endOffsets[0] = 0;
  pBlock->lengths[0] = uint16_t(entry.lLength);
  pBlock->lUsed.store(1, std::memory_order_relaxed);
  {
    std::unique_lock<std::mutex> lock = LockTable(m_pTableLock);
    try {
      m_Blocks.push_back(pBlock);
    } catch (const std::bad_alloc&) {
      delete pBlock;
      return false;
    }
  }
  m_pLast = pBlock;
  m_cFrames.store(frames + 1, std::memory_order_release);
  return true;
}

void CFrameIndex::WidenLast(LONG bytes) {
  Block* pBlock = m_pLast;
  uint16_t& length = pBlock->lengths[pBlock->lUsed.load(std::memory_order_relaxed) - 1];
  length = uint16_t(LONG(length) + bytes);
}

void CFrameIndex::DropLast() {
  Block* pBlock = m_pLast;
  m_cFrames.store(m_cFrames.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  const LONG used = pBlock->lUsed.load(std::memory_order_relaxed) - 1;
  pBlock->lUsed.store(used, std::memory_order_release);
  if (used == 0) {
    std::unique_lock<std::mutex> lock = LockTable(m_pTableLock);
    m_Blocks.pop_back();
    m_pLast = m_Blocks.empty() ? NULL : m_Blocks.back();
    delete pBlock;
  }
}

void CFrameIndex::Clear() {
  for (Block* pBlock : m_Blocks) delete pBlock;
  m_Blocks.clear();
  m_Blocks.shrink_to_fit();
  m_pLast = NULL;
  m_cFrames.store(0, std::memory_order_release);
}

size_t CFrameIndex::HeapBytes() const { return m_Blocks.size() * sizeof(Block) + m_Blocks.capacity() * sizeof(Block*); }

LONG CFrameIndex::FindForTime(REFERENCE_TIME t, LONG limit) const {
  if (limit > Count()) limit = Count();
  if (limit <= 0) return kNoFrame;
  // The entries a block holds within the limit.
  const auto usedOf = [limit](const Block* b) {
    const LONG used = b->lUsed.load(std::memory_order_acquire);
    return used < limit - b->lFirst ? used : limit - b->lFirst;
  };
  const auto blocksEnd = m_Blocks.begin() + ptrdiff_t(BlockIndexOf(limit - 1) + 1);
  // The first block whose last entry ends at or after t, else the last frame.
  const auto block = std::partition_point(m_Blocks.begin(), blocksEnd,
                                          [&](const Block* b) { return b->EndTime(usedOf(b) - 1) < t; });
  if (block == blocksEnd) return limit - 1;
  const Block* pBlock = *block;
  // Within it, end times are the base plus offsets that never decrease;
  // a t at or before the base is answered by the block's first entry.
  if (t <= pBlock->rtBaseEnd) return pBlock->lFirst;
  const uint32_t offset = uint32_t(ULONGLONG(t) - ULONGLONG(pBlock->rtBaseEnd));
  const uint32_t* const first = pBlock->endOffsets;
  const uint32_t* const found = std::lower_bound(first, first + usedOf(pBlock), offset);
  return pBlock->lFirst + LONG(found - first);
}

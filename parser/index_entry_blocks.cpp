// Index entries come from blocks of kEntriesPerBlock: one allocation of a
// 32-byte entry costs its allocator's overhead again, and an hour of frames
// is 138,000 of them. The list through pNext stays as it is; the blocks
// hold its entries in stream order and are freed with the index. Because
// the scan appends the entries in stream order and their end times never
// decrease, the blocks also let a time be found by binary search.
#include <algorithm>
#include <new>

#include "parser/mpeg_audio_stream.h"

struct CMpegAudioStream::EntryBlock {
  LONG lUsed;
  FrameIndexEntry entries[kEntriesPerBlock];
};

FrameIndexEntry* CMpegAudioStream::AllocateIndexEntry() {
  if (m_EntryBlocks.empty() || m_EntryBlocks.back()->lUsed == kEntriesPerBlock) {
    EntryBlock* pBlock = new (std::nothrow) EntryBlock;
    if (pBlock == NULL) return NULL;
    pBlock->lUsed = 0;
    try {
      m_EntryBlocks.push_back(pBlock);
    } catch (const std::bad_alloc&) {
      delete pBlock;
      return NULL;
    }
  }
  EntryBlock* pBlock = m_EntryBlocks.back();
  return &pBlock->entries[pBlock->lUsed++];
}

void CMpegAudioStream::FreeEntries() {
  for (EntryBlock* pBlock : m_EntryBlocks) delete pBlock;
  m_EntryBlocks.clear();
  m_pIndexHead = NULL;
}

FrameIndexEntry* CMpegAudioStream::FindEntryForTime(REFERENCE_TIME t) const {
  FrameIndexEntry* pEntry = m_pIndexHead;
  if (pEntry == NULL) return NULL;
  // An index whose list does not start in the blocks (laid out by hand)
  // is walked.
  if (m_EntryBlocks.empty() || m_EntryBlocks.front()->lUsed == 0 || pEntry != &m_EntryBlocks.front()->entries[0]) {
    while (pEntry->rtEndTime < t && pEntry->pNext != NULL) pEntry = pEntry->pNext;
    return pEntry;
  }
  // The first block whose last entry ends at or after t, else the last.
  const auto lastEnd = [](const EntryBlock* b) { return b->entries[b->lUsed - 1].rtEndTime; };
  auto block = std::partition_point(m_EntryBlocks.begin(), m_EntryBlocks.end(),
                                    [&](const EntryBlock* b) { return b->lUsed == 0 || lastEnd(b) < t; });
  if (block == m_EntryBlocks.end()) {
    block = m_EntryBlocks.end() - 1;
    while ((*block)->lUsed == 0) --block;  // the front block has entries
    return &(*block)->entries[(*block)->lUsed - 1];
  }
  FrameIndexEntry* const first = (*block)->entries;
  return std::partition_point(first, first + (*block)->lUsed,
                              [&](const FrameIndexEntry& e) { return e.rtEndTime < t; });
}

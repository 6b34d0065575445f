// Index entries come from blocks of kEntriesPerBlock: one allocation of a
// 32-byte entry costs its allocator's overhead again, and an hour of frames
// is 138,000 of them. The list through pNext stays as it is; the blocks
// only hold its entries and are freed with the index.
#include <new>

#include "parser/mpeg_audio_stream.h"

struct CMpegAudioStream::EntryBlock {
  EntryBlock* pNext;
  LONG lUsed;
  FrameIndexEntry entries[kEntriesPerBlock];
};

FrameIndexEntry* CMpegAudioStream::AllocateIndexEntry() {
  if (m_pEntryBlocks == NULL || m_pEntryBlocks->lUsed == kEntriesPerBlock) {
    EntryBlock* pBlock = new (std::nothrow) EntryBlock;
    if (pBlock == NULL) return NULL;
    pBlock->pNext = m_pEntryBlocks;
    pBlock->lUsed = 0;
    m_pEntryBlocks = pBlock;
  }
  return &m_pEntryBlocks->entries[m_pEntryBlocks->lUsed++];
}

void CMpegAudioStream::FreeEntries() {
  while (m_pEntryBlocks != NULL) {
    EntryBlock* pNext = m_pEntryBlocks->pNext;
    delete m_pEntryBlocks;
    m_pEntryBlocks = pNext;
  }
  m_pIndexHead = NULL;
}

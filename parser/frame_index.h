// The frame index: one entry per frame, in stream order: where the frame
// starts, how many bytes reach to the next frame, and the stream time at
// which it ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <vector>

#include "parser/wrapping.h"
#include "platform/platform.h"

struct FrameIndexEntry {
  REFERENCE_TIME rtEndTime;
  LONGLONG llPosition;
  LONG lLength;
};

inline bool operator==(const FrameIndexEntry& a, const FrameIndexEntry& b) {
  return a.rtEndTime == b.rtEndTime && a.llPosition == b.llPosition && a.lLength == b.lLength;
}
inline bool operator!=(const FrameIndexEntry& a, const FrameIndexEntry& b) { return !(a == b); }

// Bytes the index stepped over between two frames: damage the resync could
// not bridge, junk, a tag between two joined files, a part of another
// format. No frame covers them and nothing delivers them; they take no time.
struct IndexGap {
  LONGLONG llPosition;
  LONGLONG llBytes;
};

// Entries tile the stream except where a gap lies between them, so a gap
// shows as a frame that does not begin where the one before it ends.
inline bool FollowsGap(const FrameIndexEntry& previous, const FrameIndexEntry& next) {
  return next.llPosition != WrapAdd(previous.llPosition, previous.lLength);
}

// The entries, addressed by frame number (0 for the first). Ten hours of
// audio are 1.4 million frames and audiobooks run to thirty, so an entry
// is kept in 10 bytes instead of the 24 of FrameIndexEntry: blocks of up
// to kEntriesPerBlock frames, each holding the 64-bit position and end time
// of its first frame, and per frame a 32-bit position offset, a 32-bit end
// time offset (both from the block's first frame, in wrapping arithmetic)
// and a 16-bit length. A frame whose offsets do not fit (a gap of gigabytes)
// begins a block of its own. Layer III frames are at most 8,193 bytes (free
// format) and the resync widens one by at most 2, far inside 16 bits.
//
// One thread may append (the index builder's) while others read the
// entries it has published: those never change again, the counts are
// atomic, and the table of blocks changes only under the lock the reader
// holds (GuardBlockTable). Readers bound their searches by what is
// published (FindForTime's limit).
class CFrameIndex {
 public:
  static constexpr LONG kEntriesPerBlock = 1024;
  static constexpr LONG kMaxLength = 0xFFFF;
  // The frame number of no frame: the cursor of an empty index.
  static constexpr LONG kNoFrame = -1;
  // Frame numbers are LONGs: the index takes no more frames than they
  // number, as when memory ran out.
  static constexpr LONG kMaxFrames = 0x7FFFFFFE;

  // Reads the entries in order; an entry is made up as it is read, so the
  // iterator hands out values.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = FrameIndexEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const FrameIndexEntry*;
    using reference = FrameIndexEntry;

    FrameIndexEntry operator*() const { return m_pIndex->m_Blocks[m_iBlock]->Entry(m_iInBlock); }
    Iterator& operator++() {
      ++m_lFrame;
      if (++m_iInBlock == m_pIndex->m_Blocks[m_iBlock]->lUsed.load(std::memory_order_acquire)) {
        ++m_iBlock;
        m_iInBlock = 0;
      }
      return *this;
    }
    bool operator==(const Iterator& other) const { return m_lFrame == other.m_lFrame; }
    bool operator!=(const Iterator& other) const { return m_lFrame != other.m_lFrame; }
    LONG Frame() const { return m_lFrame; }

   private:
    friend class CFrameIndex;
    Iterator(const CFrameIndex* pIndex, size_t iBlock, LONG iInBlock, LONG lFrame)
        : m_pIndex(pIndex), m_iBlock(iBlock), m_iInBlock(iInBlock), m_lFrame(lFrame) {}
    const CFrameIndex* m_pIndex;
    size_t m_iBlock;
    LONG m_iInBlock;
    LONG m_lFrame;
  };

  CFrameIndex() : m_pLast(NULL), m_cFrames(0), m_pTableLock(NULL) {}
  ~CFrameIndex() { Clear(); }
  CFrameIndex(const CFrameIndex&) = delete;
  CFrameIndex& operator=(const CFrameIndex&) = delete;

  LONG Count() const { return m_cFrames.load(std::memory_order_acquire); }
  bool Empty() const { return Count() == 0; }
  // frame in [0, Count()).
  FrameIndexEntry Entry(LONG frame) const {
    const Block* pBlock = BlockOf(frame);
    return pBlock->Entry(frame - pBlock->lFirst);
  }
  // The last entry, of an index that is not empty.
  FrameIndexEntry Last() const { return m_pLast->Entry(m_pLast->lUsed.load(std::memory_order_relaxed) - 1); }
  Iterator begin() const { return Iterator(this, 0, 0, 0); }
  Iterator end() const { return Iterator(this, m_Blocks.size(), 0, Count()); }
  // From frame in [0, Count()].
  Iterator From(LONG frame) const;
  // Calls f(entry) for every entry in order: a pass over the whole index
  // (a report's) keeps each block's bases in registers instead of looking
  // the block up again at every step as the iterator does.
  template <class F>
  void ForEach(F f) const {
    for (const Block* pBlock : m_Blocks) {
      const LONG used = pBlock->lUsed.load(std::memory_order_acquire);
      for (LONG i = 0; i < used; ++i) f(pBlock->Entry(i));
    }
  }

  // The first frame ending at or after t, else the last; kNoFrame only when
  // the index is empty. End times never decrease in stream order, so this
  // is a binary search over the blocks, then within one.
  LONG FindForTime(REFERENCE_TIME t) const { return FindForTime(t, Count()); }
  // The same among the first limit entries (a reader's published ones).
  LONG FindForTime(REFERENCE_TIME t, LONG limit) const;

  // The scan's operations. Append is false when memory runs out (or the
  // frame numbers do, or the length does not fit), and the index is then
  // as it was.
  bool Append(const FrameIndexEntry& entry) {
    // Inline while the last block has room and the offsets fit: the scan
    // appends every frame, and nearly all of them land here.
    // Everything is read before anything is stored: the offsets are
    // unsigned ints, which may alias the counts, so stores in between would
    // make the compiler read the counts again.
    Block* const pBlock = m_pLast;
    const LONG frames = m_cFrames.load(std::memory_order_relaxed);
    if (pBlock != NULL && frames < kMaxFrames && ULONG(entry.lLength) <= ULONG(kMaxLength)) {
      const LONG i = pBlock->lUsed.load(std::memory_order_relaxed);
      const ULONGLONG positionOffset = ULONGLONG(entry.llPosition) - ULONGLONG(pBlock->llBasePosition);
      const ULONGLONG endOffset = ULONGLONG(entry.rtEndTime) - ULONGLONG(pBlock->rtBaseEnd);
      if (i < kEntriesPerBlock && positionOffset <= UINT32_MAX && endOffset <= UINT32_MAX) {
        pBlock->positionOffsets[i] = uint32_t(positionOffset);
        pBlock->endOffsets[i] = uint32_t(endOffset);
        pBlock->lengths[i] = uint16_t(entry.lLength);
        // Published after the entry's bytes: a reader that sees the count
        // sees the entry.
        pBlock->lUsed.store(i + 1, std::memory_order_release);
        m_cFrames.store(frames + 1, std::memory_order_release);
        return true;
      }
    }
    return AppendInNewBlock(entry);
  }
  // The last entry's length plus bytes (the resync's skew); stays within
  // 0..kMaxLength for the lengths the scan appends. Both of an index that
  // is not empty.
  void WidenLast(LONG bytes);
  void DropLast();
  void Clear();
  // While a thread appends and others read: the table of blocks grows and
  // shrinks under *pLock, which readers hold (NULL: nobody reads meanwhile).
  void GuardBlockTable(std::mutex* pLock) { m_pTableLock = pLock; }

  // Bytes the index holds on the heap, for the benchmarks.
  size_t HeapBytes() const;

 private:
  struct Block {
    LONGLONG llBasePosition;
    REFERENCE_TIME rtBaseEnd;
    LONG lFirst;  // the frame number of the block's first entry
    std::atomic<LONG> lUsed;
    uint32_t positionOffsets[kEntriesPerBlock];
    uint32_t endOffsets[kEntriesPerBlock];
    uint16_t lengths[kEntriesPerBlock];

    FrameIndexEntry Entry(LONG i) const {
      return FrameIndexEntry{WrapAdd(rtBaseEnd, endOffsets[i]), WrapAdd(llBasePosition, positionOffsets[i]),
                             LONG(lengths[i])};
    }
    REFERENCE_TIME EndTime(LONG i) const { return WrapAdd(rtBaseEnd, endOffsets[i]); }
  };

  bool AppendInNewBlock(const FrameIndexEntry& entry);
  const Block* BlockOf(LONG frame) const;
  size_t BlockIndexOf(LONG frame) const;

  // In stream order, each filled from its first entry before the next is
  // begun; none is empty.
  std::vector<Block*> m_Blocks;
  Block* m_pLast;  // m_Blocks.back(), NULL when there is none; the appender's
  std::atomic<LONG> m_cFrames;
  std::mutex* m_pTableLock;
};

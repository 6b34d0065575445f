// The block of a file read ahead for small reads. A pread costs its system
// call whatever its size, and a parser streaming a file reads it a sample
// (8,000 bytes) at a time: served from one read of the 256 KiB ahead, the
// calls are thirty times fewer. Large reads (an index scan's windows) go
// to the file as they are, and so does any read the block cannot serve
// whole: a short read or an error is met by the caller's own pread, at
// the byte where it happens, as without the block.
//
// The file is taken as it was when opened, as its length is: bytes
// written over after the block was read are not seen until the block
// moves on.
#pragma once

#include <memory>
#include <mutex>

#include "platform/platform.h"

class CFileReadAhead {
 public:
  static constexpr LONG kBlockSize = 256 * 1024;
  // Reads up to this size are served from the block.
  static constexpr LONG kLargestServed = 32 * 1024;

  // Copies [llPosition, llPosition + lLength) of the file fd, which is
  // llSize bytes long and holds all of the range, into pBuffer: true when
  // the block served it, false when the caller must read it itself.
  bool Read(int fd, LONGLONG llSize, LONGLONG llPosition, LONG lLength, BYTE* pBuffer);

 private:
  bool Holds(LONGLONG llPosition, LONG lLength) const {
    return llPosition >= m_llStart && llPosition - m_llStart <= LONGLONG(m_lFilled - lLength);
  }
  void Fill(int fd, LONGLONG llSize, LONGLONG llPosition);

  // Guarded by m_Lock, a leaf: only pread is called under it.
  std::mutex m_Lock;
  std::unique_ptr<BYTE[]> m_pBlock;  // made at the first small read
  LONGLONG m_llStart = 0;
  LONG m_lFilled = 0;  // bytes read without error from m_llStart on
};

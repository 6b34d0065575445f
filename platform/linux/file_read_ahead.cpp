#include "platform/linux/file_read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

bool CFileReadAhead::Read(int fd, LONGLONG llSize, LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (lLength <= 0 || lLength > kLargestServed) return false;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!Holds(llPosition, lLength)) Fill(fd, llSize, llPosition);
  if (!Holds(llPosition, lLength)) return false;
  std::memcpy(pBuffer, m_pBlock.get() + (llPosition - m_llStart), size_t(lLength));
  return true;
}

// The block from llPosition on, as far as the file reads without an error
// or an early end (then the caller's own read meets either).
void CFileReadAhead::Fill(int fd, LONGLONG llSize, LONGLONG llPosition) {
  m_lFilled = 0;
  if (!m_pBlock) m_pBlock.reset(new (std::nothrow) BYTE[kBlockSize]);
  if (!m_pBlock) return;
  m_llStart = llPosition;
  const LONGLONG left = llSize - llPosition;
  const LONG want = left < kBlockSize ? LONG(left) : kBlockSize;
  while (m_lFilled < want) {
    const ssize_t got = pread(fd, m_pBlock.get() + m_lFilled, size_t(want - m_lFilled), off_t(llPosition + m_lFilled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    m_lFilled += LONG(got);
  }
}

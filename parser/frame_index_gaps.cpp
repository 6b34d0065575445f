// The gap list: one record per place the scan stepped over, 16 bytes each,
// in an array that doubles as it fills, so a hostile file with a gap every
// few frames costs half of what its entries do.
#include <cstring>
#include <new>

#include "parser/mpeg_audio_stream.h"

bool CMpegAudioStream::AddGap(LONGLONG llPosition, LONGLONG llBytes) {
  // Bytes that begin where the last gap ends are that gap's: a header frame
  // stepped over, then the frame after it dropped as cut, make one place.
  if (m_cGaps > 0 && m_pGaps[m_cGaps - 1].llPosition + m_pGaps[m_cGaps - 1].llBytes == llPosition) {
    m_pGaps[m_cGaps - 1].llBytes += llBytes;
    m_llSkippedBytes += llBytes;
    return true;
  }
  if (m_cGaps == m_cGapCapacity) {
    if (m_cGapCapacity > 0x3FFFFFFF) return false;
    const LONG capacity = m_cGapCapacity == 0 ? 16 : m_cGapCapacity * 2;
    IndexGap* pGaps = new (std::nothrow) IndexGap[size_t(capacity)];
    if (pGaps == NULL) return false;
    if (m_cGaps > 0) std::memcpy(pGaps, m_pGaps, sizeof(IndexGap) * size_t(m_cGaps));
    delete[] m_pGaps;
    m_pGaps = pGaps;
    m_cGapCapacity = capacity;
  }
  m_pGaps[m_cGaps++] = IndexGap{llPosition, llBytes};
  m_llSkippedBytes += llBytes;
  return true;
}

void CMpegAudioStream::RemoveLastGap() {
  --m_cGaps;
  m_llSkippedBytes -= m_pGaps[m_cGaps].llBytes;
}

void CMpegAudioStream::FreeGaps() {
  delete[] m_pGaps;
  m_pGaps = NULL;
  m_cGaps = 0;
  m_cGapCapacity = 0;
  m_llSkippedBytes = 0;
}

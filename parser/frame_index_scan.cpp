#include "parser/mpeg_audio_stream.h"
#include "parser/read_ahead.h"
#include "parser/wrapping.h"

HRESULT CMpegAudioStream::BuildFrameIndex() {
  // Called while no index exists; should it ever meet one, replace it rather
  // than leak it.
  if (m_pIndexHead != NULL) {
    FreeEntries();
    m_pCursor = NULL;
  }
  double totalSeconds = 0.0;
  IAsyncReader* pReader = NULL;
  const HRESULT hrReader = TakeReader(&pReader);
  if (SUCCEEDED(hrReader)) {
    ScanFrames(pReader, &totalSeconds);
    ReleaseReader(pReader);
  } else {
    m_LastIndexStop = IndexStopReport{IndexStop::kReadFailed, m_StreamInfo.llDataStart, hrReader};
  }
  m_StreamInfo.rtDuration = SecondsToReferenceTime(totalSeconds);
  return S_OK;
}

void CMpegAudioStream::ScanFrames(IAsyncReader* pReader, double* pTotalSeconds) {
  double total = 0.0;
  LONGLONG p = m_StreamInfo.llDataStart;
  FrameIndexEntry* pLast = NULL;
  bool resyncing = false;
  LONG skew = 0;
  // The headers, resync readings included, come from the bytes read ahead.
  CReadAhead source(pReader, m_llSourceLength, m_bBlockReads);
  // Most streams repeat a few header words: the measure of the last one is
  // kept, as MeasureScanFrame gives the same for the same word.
  bool bMeasured = false;
  FrameHeader measuredWord = 0;
  LONG measuredLength = 0;
  double measuredSeconds = 0.0;
  for (;;) {
    BYTE bytes[4] = {};
    // The resync's reading one byte back from position 0 finds no header
    // there; it is no read that failed.
    const HRESULT hrRead = p < 0 ? S_OK : source.Read(p, 4, bytes);
    if (hrRead != S_OK) {
      const IndexStop stop = SUCCEEDED(hrRead) ? IndexStop::kReadEnded : IndexStop::kReadFailed;
      m_LastIndexStop = IndexStopReport{stop, p, hrRead};
      break;
    }
    const FrameHeader word = MakeFrameHeader(bytes);
    if (!bMeasured || word != measuredWord) {
      bMeasured = MeasureScanFrame(word, &measuredLength, &measuredSeconds) != FALSE;
      measuredWord = word;
    }
    const LONG length = measuredLength;
    const double seconds = measuredSeconds;
    if (!bMeasured) {
      // Look for the next header one byte before, then up to two bytes
      // after the expected position: q, q-1, q, q+1, q+2.
      if (!resyncing) {
        p = WrapSub(p, 1);
        skew = -1;
        resyncing = true;
      } else if (skew <= 1) {
        p = WrapAdd(p, 1);
        ++skew;
      } else {
        // p is two past the expected position now.
        m_LastIndexStop = IndexStopReport{IndexStop::kResyncGaveUp, WrapSub(p, 2), S_OK};
        break;
      }
      continue;
    }
    FrameIndexEntry* pEntry = AllocateIndexEntry();
    if (pEntry == NULL) {  // out of memory: keep the index found so far
      m_LastIndexStop = IndexStopReport{IndexStop::kOutOfMemory, p, E_OUTOFMEMORY};
      break;
    }
    total += seconds;
    // Each end time truncates the running total, so truncation never adds up.
    pEntry->rtEndTime = SecondsToReferenceTime(total);
    pEntry->llPosition = p;
    pEntry->lLength = length;
    pEntry->pNext = NULL;
    if (resyncing && pLast != NULL) pLast->lLength += skew;  // keep the entries tiling
    if (pLast != NULL)
      pLast->pNext = pEntry;
    else
      m_pIndexHead = pEntry;
    pLast = pEntry;
    resyncing = false;
    p = WrapAdd(p, LONGLONG(ULONG(length)));
  }
  *pTotalSeconds = total;
}

void CMpegAudioStream::ReleaseFrameIndex() {
  FreeEntries();
  ResetStreamState();
}

BOOL CMpegAudioStream::EnsureFrameIndex() {
  if (!m_bStreamAccepted || m_bIndexBuilt) return FALSE;
  BuildFrameIndex();
  m_bIndexBuilt = 1;
  return TRUE;
}

HRESULT CMpegAudioStream::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) ReleaseFrameIndex();
  return S_OK;
}

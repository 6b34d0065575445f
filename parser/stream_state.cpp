/*
 * Puts a stream into its unconnected state and wraps the source reader's calls. A reader is
 * borrowed in a fixed order: TakeReader, then ReaderLength or ReaderRead, then one ReleaseReader
 * for each successful take.
 */
#include "parser/mpeg_audio_stream.h"
#include "baseclasses/com_ptr.h"

CMpegAudioStream::CMpegAudioStream(CReaderSource* pReaderSource)
    : m_pReaderSource(pReaderSource),
      m_Index(),
      m_lCursor(CFrameIndex::kNoFrame),
      m_rtSegmentStart(0),
      m_rtSampleStart(0),
      m_rtRunningEnd(0),
      m_StreamInfo(),
      m_Trailer(),
      m_TrailingTags{0, -1, -1, -1, 0, -1, -1},
      m_bStreamAccepted(0),
      m_bIndexBuilt(0),
      m_bDiscontinuityPending(0),
      m_bBlockReads(1),
      m_llSourceLength(0),
      m_LastProbe{ProbeVerdict::kNotRun, 0, S_OK},
      m_LastIndexStop{IndexStop::kNotRun, 0, S_OK},
      m_LastReadError{0, S_OK},
      m_bFillReadFailed(0),
      m_pGaps(NULL),
      m_cGaps(0),
      m_cGapCapacity(0),
      m_llSkippedBytes(0),
      m_nScanSampleRate(0),
      m_nScanChannelCount(0),
      m_lFreeFormatSize(0),
      m_FreeFormatHeader(0),
      m_HeaderFrame(),
      m_rtClockStart(0),
      m_llClockFrames(0) {
  // Sets m_lStopFrame and m_dSegmentRate too, which the initializer list leaves out.
  ResetStreamState();
}

CMpegAudioStream::~CMpegAudioStream() {
  FreeGaps();
}

// Leaves the probe's facts, the gap list and the last error reports as they are; only cursor,
// clock, segment and acceptance state go back.
void CMpegAudioStream::ResetStreamState() {
  m_lCursor = CFrameIndex::kNoFrame;
  m_rtSegmentStart = 0;
  m_rtSampleStart = 0;
  m_rtRunningEnd = 0;
  m_rtClockStart = 0;
  m_llClockFrames = 0;
  m_lStopFrame = CFrameIndex::kNoFrame;
  m_dSegmentRate = 1.0;
  m_bIndexBuilt = 0;
  m_bStreamAccepted = 0;
  m_bDiscontinuityPending = 0;
}

HRESULT CMpegAudioStream::TakeReader(IAsyncReader** ppReader) {
  *ppReader = NULL;
  if (m_pReaderSource == NULL) return E_UNEXPECTED;
  const HRESULT hr = m_pReaderSource->AcquireReader(ppReader);
  // Success without a reader becomes a failure, so a caller that checks only the result never gets
  // NULL with it.
  if (SUCCEEDED(hr) && *ppReader == NULL) return E_UNEXPECTED;
  return hr;
}

HRESULT CMpegAudioStream::ReaderLength(IAsyncReader* pReader, LONGLONG* pTotal) {
  LONGLONG available = 0;
  return pReader->Length(pTotal, &available);
}

HRESULT CMpegAudioStream::ReaderRead(IAsyncReader* pReader, LONGLONG llPosition, LONG lLength,
                                     BYTE* pBuffer) {
  // The result passes through unchanged, so S_FALSE stays distinct from S_OK; SUCCEEDED alone
  // would accept a short read.
  return pReader->SyncRead(llPosition, lLength, pBuffer);
}

void CMpegAudioStream::ReleaseReader(IAsyncReader* pReader) {
  CComPtr<IAsyncReader>().Attach(pReader);  // TakeReader's reference, dropped here
}

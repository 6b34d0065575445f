#include "parser/mpeg_audio_stream.h"
#include "parser/wrapping.h"

void CMpegAudioStream::PlaceCursorAt(REFERENCE_TIME t) {
  m_rtSegmentStart = t;
  m_rtRunningEnd = t;
  m_rtSampleStart = t;
  m_pCursor = FindEntryForTime(t);
  m_bDiscontinuityPending = 1;
}

// A frame's duration during playback follows the stream's sample rate and
// lsf from the probe, with the header's own bit-rate index and padding.
BOOL CMpegAudioStream::MeasureStreamFrame(FrameHeader h, LONG* pLength, LONG* pBitRate) const {
  if (!IsValidFrameHeader(h) || m_StreamInfo.nSampleRate <= 0) return FALSE;
  const LONG lsf = m_StreamInfo.bLowSamplingFreq ? 1 : 0;
  *pBitRate = BitRateFor(HeaderLayer(h), lsf, HeaderBitRateIndex(h));
  if (*pBitRate == 0) return FALSE;  // free format: no length, no duration
  *pLength = FrameLength(*pBitRate, m_StreamInfo.nSampleRate, lsf, HeaderPadding(h));
  return TRUE;
}

HRESULT CMpegAudioStream::FillSample(IAsyncReader* pReader, IMediaSample* pSample) {
  if (pReader == NULL || pSample == NULL) return E_POINTER;
  const LONG capacity = pSample->GetSize();
  BYTE* pBuffer = NULL;
  if (FAILED(pSample->GetPointer(&pBuffer)) || pBuffer == NULL) return E_FAIL;

  LONG used = 0;
  double seconds = 0.0;
  bool ended = false;
  BYTE header[4];
  // An empty index leaves no cursor: the stream ends with an empty sample.
  if (m_pCursor == NULL || ReaderRead(pReader, m_pCursor->llPosition, 4, header) != S_OK) {
    ended = true;
  } else {
    for (;;) {
      LONG length = 0, bitRate = 0;
      if (!MeasureStreamFrame(MakeFrameHeader(header), &length, &bitRate)) {
        ended = true;
        break;
      }
      const LONG frameBytes = m_pCursor->lLength;
      if (capacity - used < frameBytes) {
        // The frame opens the next sample; but a frame that does not fit an
        // empty sample never will, so the stream ends there instead of
        // sending empty samples for ever.
        ended = used == 0;
        break;
      }
      // A read that did not deliver the whole frame (the source ended, or an
      // error) must not send a buffer that does not hold it.
      if (ReaderRead(pReader, m_pCursor->llPosition, frameBytes, pBuffer + used) != S_OK) {
        ended = true;
        break;
      }
      used += frameBytes;
      seconds += FrameDuration(length, bitRate);
      if (m_pCursor->pNext == NULL) {
        ended = true;  // the cursor stays on the last entry
        break;
      }
      m_pCursor = m_pCursor->pNext;
      if (ReaderRead(pReader, m_pCursor->llPosition, 4, header) != S_OK) {
        ended = true;
        break;
      }
    }
  }
  StampSample(pSample, used, seconds);
  return ended ? S_FALSE : S_OK;
}

void CMpegAudioStream::StampSample(IMediaSample* pSample, LONG used, double seconds) {
  pSample->SetActualDataLength(used);
  // Each sample truncates its own duration; the times run on from the last
  // sample's end rather than from the index.
  m_rtSampleStart = m_rtRunningEnd;
  m_rtRunningEnd = WrapAdd(m_rtSampleStart, SecondsToReferenceTime(seconds));
  REFERENCE_TIME mediaStart = m_rtSampleStart, mediaEnd = m_rtRunningEnd;
  pSample->SetMediaTime(&mediaStart, &mediaEnd);
  REFERENCE_TIME start = WrapSub(m_rtSampleStart, m_rtSegmentStart);
  REFERENCE_TIME end = WrapSub(m_rtRunningEnd, m_rtSegmentStart);
  pSample->SetTime(&start, &end);
  pSample->SetDiscontinuity(m_bDiscontinuityPending ? TRUE : FALSE);
  m_bDiscontinuityPending = 0;
  pSample->SetSyncPoint(TRUE);
  pSample->SetPreroll(FALSE);
}

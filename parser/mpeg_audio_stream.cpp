#include "parser/mpeg_audio_stream.h"

#include "baseclasses/com_ptr.h"
#include "parser/sample_clock.h"

CMpegAudioStream::CMpegAudioStream(CReaderSource* pReaderSource)
    : m_pReaderSource(pReaderSource), m_Assembler(m_Index, m_Facts) {}

HRESULT CMpegAudioStream::CheckInputType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == NULL) return E_POINTER;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio))
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (m_bStreamAccepted) return S_OK;  // probed once per connection
  if (ProbeStream() != 0) return VFW_E_TYPE_NOT_ACCEPTED;
  m_bStreamAccepted = true;
  return S_OK;
}

int CMpegAudioStream::ProbeStream() {
  IAsyncReader* pReader = NULL;
  const HRESULT hr = TakeReader(&pReader);
  if (FAILED(hr)) {
    m_ProbeReport = ProbeReport{ProbeVerdict::kNoReader, 0, hr};
    return 1;
  }
  const ProbeResult result = CStreamProbe(pReader, m_bBlockReads).Run(m_Facts);
  ReleaseReader(pReader);
  m_ProbeReport = result.report;
  m_Facts = result.facts;
  return result.report.verdict == ProbeVerdict::kAccepted ? 0 : 1;
}

HRESULT CMpegAudioStream::BuildFrameIndex() {
  // Called while no index exists; should it ever meet one, replace it rather
  // than leak it.
  if (!m_Index.Empty()) {
    m_Index.Clear();
    m_Assembler.ForgetCursor();
  }
  m_Gaps.Clear();
  IAsyncReader* pReader = NULL;
  const HRESULT hrReader = TakeReader(&pReader);
  if (SUCCEEDED(hrReader)) {
    CFrameScanner scanner(pReader, m_Facts, m_bBlockReads, m_Index, m_Gaps, IndexAppender());
    const ScanReport report = scanner.Run(m_Facts.info.llDataStart);
    ReleaseReader(pReader);
    m_IndexStop = report.stop;
    m_Facts.info.llDataStart = report.llDataStart;
    m_Facts.headerFrame.lLength = report.lHeaderFrameLength;
    m_Facts.nClockSampleRate = report.nClockSampleRate;
    m_Facts.nClockChannelCount = report.nClockChannelCount;
  } else {
    m_IndexStop = IndexStopReport{IndexStop::kReadFailed, m_Facts.info.llDataStart, hrReader};
  }
  // The frames the index holds, each of the same samples: gaps add nothing.
  m_Facts.info.rtDuration = FramesToReferenceTime(m_Index.Count(), m_Facts.nClockSampleRate);
  return S_OK;
}

void CMpegAudioStream::ReleaseFrameIndex() {
  m_Index.Clear();
  m_Gaps.Clear();
  ResetStreamState();
}

void CMpegAudioStream::ResetStreamState() {
  m_Assembler.Reset();
  m_bIndexBuilt = false;
  m_bStreamAccepted = false;
}

bool CMpegAudioStream::EnsureFrameIndex() {
  if (!m_bStreamAccepted || m_bIndexBuilt) return false;
  BuildFrameIndex();
  m_bIndexBuilt = true;
  return true;
}

HRESULT CMpegAudioStream::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) ReleaseFrameIndex();
  return S_OK;
}

HRESULT CMpegAudioStream::TakeReader(IAsyncReader** ppReader) {
  *ppReader = NULL;
  if (m_pReaderSource == NULL) return E_UNEXPECTED;
  const HRESULT hr = m_pReaderSource->AcquireReader(ppReader);
  if (SUCCEEDED(hr) && *ppReader == NULL) return E_UNEXPECTED;
  return hr;
}

void CMpegAudioStream::ReleaseReader(IAsyncReader* pReader) {
  CComPtr<IAsyncReader>().Attach(pReader);  // TakeReader's reference, dropped here
}

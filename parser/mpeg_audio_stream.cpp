#include "parser/mpeg_audio_stream.h"

#include <cstdlib>
#include <cstring>

#include "baseclasses/com_ptr.h"
#include "parser/read_ahead.h"
#include "parser/sample_clock.h"

CMpegAudioStream::CMpegAudioStream(CReaderSource* pReaderSource)
    : m_pReaderSource(pReaderSource), m_Assembler(m_Index, m_Facts, m_Progress) {
  const char* background = std::getenv("ZARVENT_INDEX_IN_BACKGROUND");
  m_bBackgroundAlways = background != NULL && std::strcmp(background, "1") == 0;
}

// The builder's thread ends before anything it uses goes.
CMpegAudioStream::~CMpegAudioStream() { m_Builder.Cancel(); }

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

void CMpegAudioStream::ScanEnded(const ScanReport& report) {
  m_IndexStop = report.stop;
  m_Facts.info.llDataStart = report.llDataStart;
  m_Facts.headerFrame.lLength = report.lHeaderFrameLength;
  m_Facts.nClockSampleRate = report.nClockSampleRate;
  m_Facts.nClockChannelCount = report.nClockChannelCount;
  m_Facts.info.rtDuration = FramesToReferenceTime(m_Index.Count(), m_Facts.nClockSampleRate);
}

void CMpegAudioStream::IndexCompleted() {
  if (m_pEvents != NULL) m_pEvents->IndexCompleted();
}

void CMpegAudioStream::ReleaseFrameIndex() {
  // The builder lets go of the index before it goes.
  m_Builder.Cancel();
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  m_Index.Clear();
  m_Gaps.Clear();
  m_Progress.Reset(false);
  m_Progress.bInterrupted = false;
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
  m_Progress.rtVisibleEnd.store(m_Facts.info.rtDuration, std::memory_order_release);
  m_bIndexBuilt = true;
  m_ConnectDuration = DurationEstimate{m_Facts.info.rtDuration, m_Index.Count(), DurationSource::kIndexed};
  m_TypeInfo = TypeInfoNow();
  return true;
}

bool CMpegAudioStream::StartFrameIndex() {
  if (!m_bStreamAccepted || m_bIndexBuilt) return false;
  // The frames of a small stream lie in the scan's first window: one read,
  // and every answer is the whole index's from the first call.
  const LONGLONG llFirstWindowEnd = m_Facts.info.llDataStart + CReadAhead::kScanWindowSize;
  if (!m_bBackgroundAlways && m_Facts.info.llDataEnd <= llFirstWindowEnd) return EnsureFrameIndex();
  IAsyncReader* pReader = NULL;
  if (FAILED(TakeReader(&pReader))) return EnsureFrameIndex();  // it records the failure
  m_Index.Clear();
  m_Gaps.Clear();
  m_Assembler.ForgetCursor();
  // The clock counts by the probe's format from the first entry on.
  m_Facts.nClockSampleRate = m_Facts.info.nSampleRate;
  m_Facts.nClockChannelCount = m_Facts.info.nChannelCount;
  m_IndexStop = IndexStopReport{IndexStop::kNotRun, 0, S_OK};
  const bool bStarted = m_Builder.Start(pReader, m_Facts, m_bBlockReads, m_Index, m_Gaps, IndexAppender(),
                                        llFirstWindowEnd);
  ReleaseReader(pReader);
  if (!bStarted) return EnsureFrameIndex();
  m_bIndexBuilt = true;
  std::unique_lock<std::mutex> lock(m_Progress.lock);
  // The first window's frames give the duration's estimate, and the first
  // samples: the connection waits for them (one read), not for the rest.
  if (!m_bBackgroundAlways)
    m_Progress.changed.wait(lock, [this] { return m_Progress.bPastFirstWindow || m_Progress.bComplete; });
  // Counted from the first window's entries (exact when they were all), or
  // from as many as there are when the connection did not wait for them.
  const bool bExact = m_Progress.bCompleteInFirstWindow || (m_bBackgroundAlways && m_Progress.bComplete);
  const LONG frames = bExact                        ? m_Index.Count()
                      : m_Progress.bPastFirstWindow ? m_Progress.lFirstWindowVisible
                                                    : m_Progress.lVisible;
  m_ConnectDuration = EstimateDuration(m_Facts, frames, IndexedEndOf(frames), bExact);
  // The gaps are the builder's until it is done: a type of a stream still
  // being indexed counts every byte of the data.
  m_TypeInfo = bExact ? TypeInfoNow() : m_Facts.info;
  m_TypeInfo.rtDuration = m_ConnectDuration.rtDuration;
  return true;
}

bool CMpegAudioStream::IsIndexComplete() const {
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  return m_Progress.bComplete;
}

void CMpegAudioStream::WaitForIndex() const {
  std::unique_lock<std::mutex> lock(m_Progress.lock);
  m_Progress.changed.wait(lock, [this] { return m_Progress.bComplete && m_Progress.bReported; });
}

LONGLONG CMpegAudioStream::IndexedEndOf(LONG frames) const {
  if (frames == 0) return m_Facts.info.llDataStart;
  const FrameIndexEntry last = m_Index.Entry(frames - 1);
  return last.llPosition + last.lLength;
}

REFERENCE_TIME CMpegAudioStream::Duration(bool* pbExact) {
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  *pbExact = m_Progress.bComplete;
  // Until the index is complete, the connection's estimate stands.
  return m_Progress.bComplete ? m_Facts.info.rtDuration : m_ConnectDuration.rtDuration;
}

REFERENCE_TIME CMpegAudioStream::AvailableEnd() { return m_Progress.rtVisibleEnd.load(std::memory_order_acquire); }

HRESULT CMpegAudioStream::WaitForCursor() {
  std::unique_lock<std::mutex> lock(m_Progress.lock);
  for (;;) {
    if (m_Assembler.ResolveCursor()) return S_OK;
    if (m_Progress.bInterrupted) return kFillInterrupted;
    m_Progress.WaitForStep(lock);
  }
}

HRESULT CMpegAudioStream::Fill(IAsyncReader* pReader, IMediaSample* pSample) { return FillSample(pReader, pSample); }

HRESULT CMpegAudioStream::FillSample(IAsyncReader* pReader, IMediaSample* pSample) {
  if (pReader == NULL || pSample == NULL) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_Progress.lock);
  const LONG capacity = pSample->GetSize();
  for (;;) {
    if (m_Assembler.ResolveCursor() && !m_Assembler.NeedsMoreIndex(capacity)) break;
    if (m_Progress.bInterrupted) return kFillInterrupted;
    m_Progress.WaitForStep(lock);
  }
  return m_Assembler.FillSample(pReader, pSample, m_bBlockReads, &m_bFillReadFailed);
}

void CMpegAudioStream::PlaceCursorAt(REFERENCE_TIME t) {
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  m_Assembler.PlaceCursorAt(t);
}

HRESULT CMpegAudioStream::SetStopTime(REFERENCE_TIME t) {
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  return m_Assembler.SetStopTime(t);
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

#include "filter/mpeg_audio_parser.h"

#include <new>
#include <utility>

#include "filter/parser_input_pin.h"
#include "filter/parser_output_pin.h"
#include "module/class_id.h"
#include "parser/id3_tags.h"
#include "baseclasses/com_ptr.h"

CUnknown* CALLBACK CMpegAudioParser::CreateInstance(IUnknown* pUnk, HRESULT*) {
  return new (std::nothrow) CMpegAudioParser(pUnk);
}

CMpegAudioParser::CMpegAudioParser(IUnknown* pUnk)
    : CParserFilterBase(pUnk, CLSID_Zarvent), m_Stream(this), m_MediaContent(GetOwner()) {}

HRESULT STDMETHODCALLTYPE CMpegAudioParser::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && IsEqualIID(riid, IID_IAMMediaContent))
    return GetInterface(static_cast<IAMMediaContent*>(&m_MediaContent), ppv);
  return CParserFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

CMpegAudioParser::~CMpegAudioParser() {
  // A filter whose peers let go of its pins while it streams goes with its
  // last reference, worker and all. The worker fills from m_Stream's index
  // through this object's operations: it ends before they go.
  if (m_pInPin != nullptr) m_pInPin->Inactive();
}

HRESULT CMpegAudioParser::AcquireReader(IAsyncReader** ppReader) {
  *ppReader = nullptr;
  if (m_pInPin != nullptr) m_pInPin->AcquireReader(ppReader);
  // Reached through QueryAccept on an unconnected pin there is nothing to
  // probe: the type is refused.
  return *ppReader != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CMpegAudioParser::CheckInputType(const CMediaType* pmt) {
  return m_Stream.CheckInputType(pmt);
}

HRESULT CMpegAudioParser::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
  return m_Stream.CheckTransform(pmtIn, pmtOut);
}

HRESULT CMpegAudioParser::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  return CMpegAudioStream::DecideBufferSize(pAlloc, pProps);
}

HRESULT CMpegAudioParser::GetMediaType(int iPosition, CMediaType* pMediaType) {
  return m_Stream.GetMediaType(iPosition, pMediaType);
}

HRESULT CMpegAudioParser::FillSample(IAsyncReader* pReader, IMediaSample* pSample) {
  return m_Stream.FillSample(pReader, pSample);
}

void CMpegAudioParser::FillFailed(HRESULT hr) {
  if (m_Stream.FillReadFailed()) StreamFailed(hr);
}

HRESULT CMpegAudioParser::RestartAt(REFERENCE_TIME rtStart) {
  if (m_pInPin == nullptr) return m_Stream.IsIndexBuilt() ? E_UNEXPECTED : S_FALSE;
  // A seek from inside the worker's own call (a sample callback) cannot wait
  // for the worker: it restarts there when the call returns. The worker runs
  // only while connected with the index built.
  if (OnWorkerThread()) return m_pInPin->Puller().RestartFromWorker(rtStart);
  // The whole restart is one operation on the worker: a Stop or a Pause that
  // comes meanwhile waits for it, so a seek can neither restart the worker
  // of a stopped filter nor move the cursor under a run that has just
  // begun, and the index cannot be released under it. The filter lock is
  // not held while the worker is awaited, so graph threads (and a
  // downstream filter asking for positions from inside Receive) go on.
  CAutoLock lock(m_pInPin->WorkerLock());
  if (!m_Stream.IsIndexBuilt()) return S_FALSE;
  if (!m_pInPin->IsConnected()) return E_UNEXPECTED;
  const DWORD previous = m_pInPin->PauseForSeek();
  m_Stream.PlaceCursorAt(rtStart);
  return m_pInPin->ResumeAfterSeek(previous);
}

void CMpegAudioParser::PlaceCursorAt(REFERENCE_TIME rtStart) { m_Stream.PlaceCursorAt(rtStart); }

HRESULT CMpegAudioParser::BeginSegment() {
  REFERENCE_TIME rtStop = 0;
  double dRate = 1.0;
  m_pOutPin->ReadStopAndRate(&rtStop, &dRate);
  m_Stream.SetSegmentRate(dRate);
  return m_pOutPin->DeliverNewSegment(m_Stream.SegmentStart(), rtStop, dRate);
}

HRESULT CMpegAudioParser::CheckStop() { return m_Stream.SetStopTime(m_pOutPin->StopPosition()); }

HRESULT CMpegAudioParser::RestartForRate() {
  if (m_pInPin == nullptr) return S_OK;
  // From inside the worker's own call the stream is the worker's to change
  // (the sample in delivery is stamped already); the flush and the new
  // segment follow when that call returns.
  if (OnWorkerThread()) {
    m_Stream.BeginSegmentAtCursor();
    return m_pInPin->Puller().NewSegmentFromWorker();
  }
  CAutoLock lock(m_pInPin->WorkerLock());
  if (!m_Stream.IsIndexBuilt() || !m_pInPin->IsConnected()) return S_OK;
  // After the end nothing is left to play at the new rate: the next seek or
  // run takes it, and the last frame is not sent again.
  if (m_pInPin->Puller().RunEnded()) return S_OK;
  const DWORD previous = m_pInPin->PauseForSeek();
  // A worker that does not pull starts its next run with a new segment.
  if (previous == CStreamPuller::PULL_START) m_Stream.BeginSegmentAtCursor();
  return m_pInPin->ResumeAfterSeek(previous);
}

HRESULT CMpegAudioParser::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) m_MediaContent.ClearTags();
  return m_Stream.BreakConnect(dir);
}

HRESULT CMpegAudioParser::CompleteConnect(PIN_DIRECTION, IPin*) {
  if (m_Stream.EnsureFrameIndex()) {
    m_pOutPin->SetSeekingRange(m_Stream.GetStreamInfo().rtDuration);
    RestartAt(0);
    ReadTags();
  }
  return S_OK;
}

void CMpegAudioParser::ReadTags() {
  CComPtr<IAsyncReader> reader;
  if (FAILED(AcquireReader(reader.Put()))) return;
  // A file whose tags cannot be read plays all the same, without them.
  CTagSet tags;
  if (SUCCEEDED(ReadStreamTags(reader.Get(), &tags))) m_MediaContent.SetTags(std::move(tags));
}

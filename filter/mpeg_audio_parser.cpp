#include "filter/mpeg_audio_parser.h"

#include <new>

#include "filter/parser_input_pin.h"
#include "filter/parser_output_pin.h"
#include "module/class_id.h"

CUnknown* CALLBACK CMpegAudioParser::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CMpegAudioParser(pUnk, phr);
}

CMpegAudioParser::CMpegAudioParser(IUnknown* pUnk, HRESULT* phr)
    : CParserFilterBase(pUnk, phr, CLSID_Zarvent), m_Stream(this) {}

CMpegAudioParser::~CMpegAudioParser() = default;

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

HRESULT CMpegAudioParser::RestartAt(REFERENCE_TIME rtStart) {
  // Serialised against Stop and Pause: a seek that raced a Stop could
  // otherwise restart a worker on a stopped filter, or move the cursor while
  // a new run fills from it. The worker takes no lock, so it still reaches
  // the pause command while this is held.
  CAutoLock lock(&m_StateLock);
  if (!m_Stream.IsIndexBuilt()) return S_FALSE;
  if (m_pInPin == nullptr || !m_pInPin->IsConnected()) return E_UNEXPECTED;
  const DWORD previous = m_pInPin->PauseForSeek();
  m_Stream.PlaceCursorAt(rtStart);
  return m_pInPin->ResumeAfterSeek(previous);
}

HRESULT CMpegAudioParser::BreakConnect(PIN_DIRECTION dir) { return m_Stream.BreakConnect(dir); }

HRESULT CMpegAudioParser::CompleteConnect(PIN_DIRECTION, IPin*) {
  if (m_Stream.EnsureFrameIndex()) {
    m_pOutPin->SetSeekingRange(m_Stream.GetStreamInfo().rtDuration);
    RestartAt(0);
  }
  return S_OK;
}

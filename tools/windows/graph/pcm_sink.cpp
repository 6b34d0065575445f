/*
 * Takes PCM samples as they are delivered and keeps a byte count, an end-of-stream count and a
 * write-failure flag for other threads to read. The pin passes samples and end-of-stream on to the
 * filter, which holds these records. m_RecordLock guards them together with changes of the pin's
 * flushing state, while m_FilterLock is the lock for the connection and its media type. The output
 * file has to be set before samples arrive if it is to hold all of them.
 */
#include "tools/windows/graph/pcm_sink.h"

#include <chrono>
#include <cstring>
#include <new>

// {5B0C3F62-2D1E-4E8A-9C57-7A4D3E91B6F0}
const CLSID kClsidPcmSink = {0x5b0c3f62, 0x2d1e, 0x4e8a, {0x9c, 0x57, 0x7a, 0x4d, 0x3e, 0x91, 0xb6, 0xf0}};

namespace {
// {00000001-0000-0010-8000-00AA00389B71}
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}  // namespace

// ---- pin

CPcmSinkPin::CPcmSinkPin(CPcmSink* pSink, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"PCM sink input", pSink, pLock, phr, L"In"), m_pSink(pSink) {}

HRESULT CPcmSinkPin::CheckMediaType(const CMediaType* pmt) {
  if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != kSubtypePcm ||
      pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(PCMWAVEFORMAT) ||
      pmt->pbFormat == nullptr)
    return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX wfx = {};
  // Only as many bytes are copied as both sides have: a 16-byte PCMWAVEFORMAT fills all but
  // cbSize, which stays 0, and a longer block is cut at sizeof wfx.
  std::memcpy(&wfx, pmt->pbFormat, pmt->cbFormat < sizeof wfx ? pmt->cbFormat : sizeof wfx);
  if (wfx.wFormatTag != WAVE_FORMAT_PCM || wfx.wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPcmSinkPin::EndOfStream() {
  CBaseInputPin::EndOfStream();
  m_pSink->RecordEndOfStream();
  return S_OK;
}

// The flushing state is the pin's; the sink reads it under its record lock,
// so a sample is either recorded before a flush begins or not at all.
HRESULT STDMETHODCALLTYPE CPcmSinkPin::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_pSink->m_RecordLock);
  return CBaseInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE CPcmSinkPin::EndFlush() {
  std::lock_guard<std::mutex> lock(m_pSink->m_RecordLock);
  return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CPcmSinkPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  // A sample dropped during a flush is still answered with S_OK, so the delivering filter sees no
  // error.
  m_pSink->Record(pSample);
  return S_OK;
}

// ---- filter

CPcmSink::CPcmSink()
    : CBaseFilter(L"PCM sink", nullptr, &m_FilterLock, kClsidPcmSink),
      m_Pin(this, &m_FilterLock, nullptr) {}

CPcmSink::~CPcmSink() = default;

CPcmSink* CPcmSink::Create() {
  CPcmSink* p = new (std::nothrow) CPcmSink();
  if (p != nullptr) p->NonDelegatingAddRef();
  return p;
}

HRESULT STDMETHODCALLTYPE CPcmSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CPcmSink::Record(IMediaSample* pSample) {
  BYTE* p = nullptr;
  const LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&p)) || p == nullptr || length < 0) return;
  std::lock_guard<std::mutex> lock(m_RecordLock);
  if (m_Pin.IsFlushing()) return;
  // Counted before the write, so PcmBytes tells what was received even when no file is set or the
  // write fails.
  m_cbPcm += (unsigned long long)length;
  if (m_pOut != nullptr && std::fwrite(p, 1, size_t(length), m_pOut) != size_t(length)) m_bWriteFailed = true;
}

void CPcmSink::RecordEndOfStream() {
  {
    std::lock_guard<std::mutex> lock(m_RecordLock);
    // An end-of-stream that arrives during a flush is neither counted nor reported to the graph.
    if (m_Pin.IsFlushing()) return;
    ++m_cEndOfStream;
    m_Changed.notify_all();
  }
  // A renderer reports the end of its stream to the graph.
  IFilterGraph* graph = GetFilterGraph();
  // m_RecordLock is released by now: it is not recursive, so a call from within Notify back into
  // PcmBytes or EndOfStreamCount would otherwise deadlock.
  CComPtr<IMediaEventSink> events;
  if (graph != nullptr && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, events.PutVoid())))
    events->Notify(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
}

unsigned long long CPcmSink::PcmBytes() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return m_cbPcm;
}

void CPcmSink::WritePcmTo(FILE* out) {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  m_pOut = out;
}

bool CPcmSink::WritesSucceeded() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return !m_bWriteFailed;
}

WAVEFORMATEX CPcmSink::Format() const {
  WAVEFORMATEX wfx = {};
  // The media type belongs to the connection, so the lock given to the pin is taken here rather
  // than m_RecordLock.
  CAutoLock lock(const_cast<CCritSec*>(&m_FilterLock));
  const CMediaType& mt = m_Pin.CurrentMediaType();
  if (m_Pin.IsConnected() && mt.pbFormat != nullptr)
    std::memcpy(&wfx, mt.pbFormat, mt.cbFormat < sizeof wfx ? mt.cbFormat : sizeof wfx);
  return wfx;
}

int CPcmSink::EndOfStreamCount() const {
  std::lock_guard<std::mutex> lock(m_RecordLock);
  return m_cEndOfStream;
}

bool CPcmSink::WaitForEndOfStream(int count, DWORD msTimeout) const {
  std::unique_lock<std::mutex> lock(m_RecordLock);
  // The count runs from the sink's creation and is not reset, so after one counted end-of-stream
  // the next is awaited with 2. If the count is already reached, this returns true at once.
  return m_Changed.wait_for(lock, std::chrono::milliseconds(msTimeout),
                            [&] { return m_cEndOfStream >= count; });
}

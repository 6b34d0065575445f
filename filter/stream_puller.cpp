#include "filter/stream_puller.h"

#include "filter/parser_filter_base.h"
#include "platform/base/com_ptr.h"

CStreamPuller::CStreamPuller(CParserFilterBase* pParser)
    : CAMThread(nullptr), m_LastCommand(PULL_EXIT), m_pParser(pParser) {}

CStreamPuller::~CStreamPuller() { Disconnect(); }

HRESULT CStreamPuller::Connect(IUnknown* pPin, IMemAllocator* pPreferred) {
  CAutoLock lock(&m_AccessLock);
  if (m_pAsyncReader) return VFW_E_ALREADY_CONNECTED;
  if (pPin == nullptr) return E_POINTER;
  HRESULT hr = pPin->QueryInterface(IID_IAsyncReader, m_pAsyncReader.PutVoid());
  if (FAILED(hr)) {
    m_pAsyncReader.Detach();  // a failed query hands out no reference
    return hr;
  }
  hr = DecideAllocator(pPreferred, nullptr);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  return S_OK;
}

HRESULT CStreamPuller::DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES request = {};
  if (pProps == nullptr) {
    const HRESULT hr = m_pParser->DecideBufferSize(pPreferred, &request);
    if (FAILED(hr)) return hr;
    pProps = &request;
  }
  // What the source grants is its business: its allocator supplies every
  // sample the filter fills.
  return m_pAsyncReader->RequestAllocator(pPreferred, pProps, m_pSampleAlloc.Put());
}

HRESULT CStreamPuller::Disconnect() {
  CAutoLock lock(&m_AccessLock);
  StopPulling();
  m_pAsyncReader.Reset();
  m_pSampleAlloc.Reset();
  return S_OK;
}

HRESULT CStreamPuller::Inactive() {
  StopPulling();
  return S_OK;
}

HRESULT CStreamPuller::StartPulling() {
  CAutoLock lock(&m_AccessLock);
  if (!m_pSampleAlloc || !m_pAsyncReader) return E_UNEXPECTED;
  if (!ThreadExists()) {
    const HRESULT hr = m_pSampleAlloc->Commit();
    if (FAILED(hr)) return hr;
    if (!Create()) return E_FAIL;
  }
  m_LastCommand = PULL_START;
  return HRESULT(CallWorker(PULL_START));
}

HRESULT CStreamPuller::CommandWorker(Command cmd) {
  // The reader's flush only ends a read the worker may be waiting on; the
  // worker reads synchronously and sees the command after that read anyway.
  // So a reader that cannot flush delays the command but never cancels it:
  // a caller that went on without the worker's answer would move the
  // cursor under a sample being filled, or release what the worker uses.
  const HRESULT hrFlush = m_pAsyncReader->BeginFlush();
  m_LastCommand = cmd;
  const HRESULT hr = HRESULT(CallWorker(cmd));
  if (SUCCEEDED(hrFlush)) m_pAsyncReader->EndFlush();
  return hr;
}

HRESULT CStreamPuller::PausePulling() {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return E_UNEXPECTED;
  return CommandWorker(PULL_PAUSE);
}

HRESULT CStreamPuller::StopPulling() {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return S_FALSE;
  CommandWorker(PULL_EXIT);
  Close();
  if (m_pSampleAlloc) m_pSampleAlloc->Decommit();
  return S_OK;
}

DWORD CStreamPuller::PauseForSeek() {
  CAutoLock lock(&m_AccessLock);
  const DWORD previous = m_LastCommand;
  if (previous == PULL_START) {
    // The downstream flush makes a Receive return and frees the samples held
    // there, so the worker reaches its next command check.
    BeginFlush();
    PausePulling();
    EndFlush();
  }
  return previous;
}

HRESULT CStreamPuller::ResumeAfterSeek(DWORD previous) {
  CAutoLock lock(&m_AccessLock);
  return previous == PULL_START ? StartPulling() : S_OK;
}

IAsyncReader* CStreamPuller::AcquireReader() {
  return CComPtr<IAsyncReader>(m_pAsyncReader.Get()).Detach();
}

HRESULT CStreamPuller::Receive(IMediaSample* pSample) { return m_pParser->Receive(pSample); }
HRESULT CStreamPuller::EndOfStream() { return m_pParser->EndOfStream(); }
void CStreamPuller::OnError(HRESULT) {}
HRESULT CStreamPuller::BeginFlush() { return m_pParser->BeginFlush(); }
HRESULT CStreamPuller::EndFlush() { return m_pParser->EndFlush(); }

DWORD CStreamPuller::ThreadProc() {
  for (;;) {
    const DWORD cmd = GetRequest();
    if (cmd == PULL_EXIT) {
      Reply(S_OK);
      return 0;
    }
    Reply(S_OK);
    if (cmd == PULL_START) PullSamples();
    // Nothing the source may still hold for us survives a command.
    m_pAsyncReader->BeginFlush();
    DrainPendingRequests();
    m_pAsyncReader->EndFlush();
  }
}

void CStreamPuller::PullSamples() {
  for (;;) {
    if (CheckRequest(nullptr)) return;
    // The worker's reference goes when the sample has been delivered, or on
    // the way out of a failure.
    CComPtr<IMediaSample> sample;
    HRESULT hr = m_pSampleAlloc->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
      OnError(hr);
      return;
    }
    hr = m_pParser->FillSample(m_pAsyncReader.Get(), sample.Get());
    if (FAILED(hr)) {
      OnError(hr);
      return;
    }
    const bool last = hr == S_FALSE;
    hr = Receive(sample.Get());
    sample.Reset();
    if (hr == S_OK) {
      if (!last) continue;
      EndOfStream();
      return;
    }
    if (FAILED(hr)) OnError(hr);
    return;
  }
}

void CStreamPuller::DrainPendingRequests() {
  for (;;) {
    CComPtr<IMediaSample> sample;
    DWORD_PTR dwUser = 0;
    m_pAsyncReader->WaitForNext(0, sample.Put(), &dwUser);
    if (!sample) return;
  }
}

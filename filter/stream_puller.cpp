#include "filter/stream_puller.h"

#include "filter/parser_filter_base.h"
#include "filter/parser_output_pin.h"
#include "baseclasses/com_ptr.h"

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
  if (IsWorkerThread()) {
    // A start from inside the worker's own call (no lock: a client may hold
    // it while it waits for this thread). The worker pulls already, unless
    // a stop made there told it to stop delivering; this cancels that.
    if (!m_bStoppedFromWorker.load()) return S_OK;
    const HRESULT hr = m_pSampleAlloc->Commit();
    if (SUCCEEDED(hr)) m_bStoppedFromWorker = false;
    return hr;
  }
  CAutoLock lock(&m_AccessLock);
  if (!m_pSampleAlloc || !m_pAsyncReader) return E_UNEXPECTED;
  if (!ThreadExists() || m_bStoppedFromWorker.load()) {
    // A thread stopped from inside idles with its allocator decommitted.
    const HRESULT hr = m_pSampleAlloc->Commit();
    if (FAILED(hr)) return hr;
    if (!ThreadExists() && !Create()) return E_FAIL;
    m_bStoppedFromWorker = false;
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
  m_bCommandFlush = true;
  const HRESULT hrFlush = m_pAsyncReader->BeginFlush();
  // A worker waiting for the stream to be indexed takes the command too:
  // its waits end until it has answered. After the flush: the worker holds
  // the index's lock across a sample's read, which the flush may be what
  // ends.
  m_pParser->InterruptWait();
  m_LastCommand = cmd;
  const HRESULT hr = HRESULT(CallWorker(cmd));
  m_pParser->EndInterrupt();
  if (SUCCEEDED(hrFlush)) m_pAsyncReader->EndFlush();
  m_bCommandFlush = false;
  return hr;
}

HRESULT CStreamPuller::PausePulling() {
  if (IsWorkerThread()) return E_UNEXPECTED;  // a thread cannot wait for itself
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return E_UNEXPECTED;
  return CommandWorker(PULL_PAUSE);
}

HRESULT CStreamPuller::StopPulling() {
  if (IsWorkerThread()) {
    // From inside the worker's own call, without the lock a client may hold
    // while it waits for this thread: the worker delivers nothing more and
    // idles once it has unwound; the next stop from another thread ends it.
    // The reader and the allocator change only under the lock on other
    // threads while no worker exists, so they stand here.
    m_bStoppedFromWorker = true;
    if (m_pSampleAlloc) m_pSampleAlloc->Decommit();
    return S_OK;
  }
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return S_FALSE;
  // Decommitted first: a worker waiting in GetBuffer for a sample that
  // downstream holds wakes with a failure and takes the command.
  if (m_pSampleAlloc) m_pSampleAlloc->Decommit();
  CommandWorker(PULL_EXIT);
  Close();
  m_bStoppedFromWorker = false;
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
  // A stop made inside the worker's call while the seek paused it wins.
  if (m_bStoppedFromWorker.load()) return S_OK;
  return previous == PULL_START ? StartPulling() : S_OK;
}

IAsyncReader* CStreamPuller::AcquireReader() {
  return CComPtr<IAsyncReader>(m_pAsyncReader.Get()).Detach();
}

HRESULT CStreamPuller::RestartFromWorker(REFERENCE_TIME rtStart) {
  CAutoLock lock(&m_RestartLock);
  m_bRestartPending = true;
  m_rtPendingRestart = rtStart;
  return S_OK;
}

bool CStreamPuller::TakePendingRestart(REFERENCE_TIME* prtStart) {
  CAutoLock lock(&m_RestartLock);
  if (!m_bRestartPending) return false;
  m_bRestartPending = false;
  *prtStart = m_rtPendingRestart;
  return true;
}

HRESULT CStreamPuller::NewSegmentFromWorker() {
  m_bNewSegmentFromWorker = true;
  return S_OK;
}

void CStreamPuller::DestroyOwnerOnUnwind() {
  m_bDestroyOwnerOnUnwind = true;
  m_bStoppedFromWorker = true;
}

HRESULT CStreamPuller::Receive(IMediaSample* pSample) {
  return m_pParser->OutputPin()->DownstreamInput()->Receive(pSample);
}
HRESULT CStreamPuller::EndOfStream() { return m_pParser->OutputPin()->DeliverEndOfStream(); }
void CStreamPuller::OnError(HRESULT hr) { m_pParser->FillFailed(hr); }
HRESULT CStreamPuller::BeginFlush() { return m_pParser->OutputPin()->DeliverBeginFlush(); }
HRESULT CStreamPuller::EndFlush() { return m_pParser->OutputPin()->DeliverEndFlush(); }

DWORD CStreamPuller::ThreadProc() {
  for (;;) {
    const DWORD cmd = GetRequest();
    if (cmd == PULL_EXIT) {
      Reply(S_OK);
      return 0;
    }
    Reply(S_OK);
    if (cmd == PULL_START) PullSamples();
    // A rate change made inside the end of the run: the next run begins a
    // segment anyway.
    m_bNewSegmentFromWorker = false;
    // The owner's last reference went inside a call this thread made: the
    // owner goes now, with this object in it; nothing of it is touched after.
    if (m_bDestroyOwnerOnUnwind.load()) {
      m_pParser->DestroyFromWorker();
      return 0;
    }
    // A seek made inside the last call, when the run ended before it could
    // restart: the next start pulls from there.
    REFERENCE_TIME rtStart = 0;
    if (TakePendingRestart(&rtStart)) m_pParser->PlaceCursorAt(rtStart);
    // Nothing the source may still hold for us survives a command. A
    // disconnection made inside the worker's call has let go of the reader.
    if (!m_pAsyncReader) continue;
    m_pAsyncReader->BeginFlush();
    DrainPendingRequests();
    m_pAsyncReader->EndFlush();
  }
}

void CStreamPuller::PullSamples() {
  // Every run, and every restart within it, opens with a new segment: a
  // renderer maps the time stamps by it, and learns the stop and the rate.
  bool bSegmentDue = true;
  m_bRunEnded = false;
  for (;;) {
    if (m_bStoppedFromWorker.load()) return;
    REFERENCE_TIME rtStart = 0;
    const bool bRestart = TakePendingRestart(&rtStart);
    if (bRestart || m_bNewSegmentFromWorker.exchange(false)) {
      // A seek (or a rate change) made inside the last delivery: the same
      // restart one from another thread makes, flush around the cursor's
      // move; the new segment after the flush, before the first sample.
      BeginFlush();
      EndFlush();
      if (bRestart) m_pParser->PlaceCursorAt(rtStart);
      bSegmentDue = true;
    }
    if (CheckRequest(nullptr)) return;
    if (bSegmentDue) {
      m_pParser->BeginSegment();
      bSegmentDue = false;
    }
    // A seek past the indexed part lands once the index passes it; a
    // command ends the wait, and the loop's top takes it.
    if (m_pParser->WaitForCursor() != S_OK) continue;
    // The stop, moved meanwhile, to before the next frame: the run ends.
    if (m_pParser->CheckStop() == S_FALSE) {
      EndRun();
      if (HasPendingRestart()) {
        m_bRunEnded = false;
        continue;
      }
      return;
    }
    // The worker's reference goes when the sample has been delivered, or on
    // the way out of a failure.
    CComPtr<IMediaSample> sample;
    HRESULT hr = m_pSampleAlloc->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    // A decommitted allocator: a stop is coming.
    if (FAILED(hr)) return;
    hr = m_pParser->FillSample(m_pAsyncReader.Get(), sample.Get());
    if (hr == CStreamFormat::kFillInterrupted) continue;  // the sample goes back unfilled
    if (FAILED(hr)) {
      sample.Reset();
      // A read that failed under a command's flush is no fault of the source.
      if (!m_bCommandFlush.load() && !CheckRequest(nullptr)) OnError(hr);
      return;
    }
    const bool last = hr == S_FALSE;
    hr = Receive(sample.Get());
    sample.Reset();
    if (hr == S_OK) {
      // A seek made inside the delivery of the last sample plays on from
      // there: this run's end is not the stream's.
      if (!last || HasPendingRestart()) continue;
      EndRun();
      // A seek made inside the end of stream starts the run again.
      if (HasPendingRestart()) {
        m_bRunEnded = false;
        continue;
      }
      return;
    }
    return;
  }
}

void CStreamPuller::EndRun() {
  // Ended before the end of stream goes out: whoever learns of the end from
  // downstream (a graph's completion, a test's wait) and then changes the
  // rate finds the run over, and the last frame is not sent again.
  m_bRunEnded = true;
  EndOfStream();
}

bool CStreamPuller::HasPendingRestart() {
  CAutoLock lock(&m_RestartLock);
  return m_bRestartPending;
}

void CStreamPuller::DrainPendingRequests() {
  for (;;) {
    CComPtr<IMediaSample> sample;
    DWORD_PTR dwUser = 0;
    m_pAsyncReader->WaitForNext(0, sample.Put(), &dwUser);
    if (!sample) return;
  }
}

#include "parser/index_builder.h"

#include <chrono>

CIndexBuilder::CIndexBuilder(CIndexProgress& progress, CIndexBuilderOwner& owner)
    : CAMThread(NULL), m_Progress(progress), m_Owner(owner) {}

CIndexBuilder::~CIndexBuilder() { Cancel(); }

bool CIndexBuilder::Start(IAsyncReader* pReader, const StreamFacts& facts, bool bBlockReads, CFrameIndex& index,
                          CIndexGaps& gaps, CIndexAppender* pAppend, LONGLONG llFirstWindowEnd) {
  if (pReader == NULL || ThreadExists()) return false;
  m_pReader = CComPtr<IAsyncReader>(pReader);
  m_pFacts = &facts;
  m_bBlockReads = bBlockReads;
  m_pIndex = &index;
  m_pGaps = &gaps;
  m_pAppend = pAppend;
  m_llFirstWindowEnd = llFirstWindowEnd;
  // A source whose Length fails is read as a whole one: the reads answer.
  LONGLONG total = 0, available = 0;
  if (SUCCEEDED(pReader->Length(&total, &available)) && available < total) {
    m_llTotal = total;
    m_llAvailable = available;
  } else {
    m_llTotal = m_llAvailable = facts.llSourceLength;
  }
  {
    std::lock_guard<std::mutex> guard(m_Progress.lock);
    m_bCancel = false;
    m_bHold = false;
    m_Progress.Reset(true);
  }
  if (Create()) return true;
  std::lock_guard<std::mutex> guard(m_Progress.lock);
  m_Progress.Reset(false);
  m_pReader.Reset();
  return false;
}

void CIndexBuilder::Cancel() {
  {
    std::lock_guard<std::mutex> guard(m_Progress.lock);
    m_bCancel = true;
    m_Progress.changed.notify_all();
  }
  Close();
  m_pReader.Reset();
}

void CIndexBuilder::Hold(bool bHold) {
  std::lock_guard<std::mutex> guard(m_Progress.lock);
  m_bHold = bHold;
  m_Progress.changed.notify_all();
}


DWORD CIndexBuilder::ThreadProc() {
  // The scan appends without the progress lock: the readers use only the
  // entries published, and the index's table of blocks changes under it.
  m_pIndex->GuardBlockTable(&m_Progress.lock);
  Scan();
  m_pIndex->GuardBlockTable(NULL);
  std::unique_lock<std::mutex> lock(m_Progress.lock);
  const bool bCancelled = m_bCancel;
  lock.unlock();
  if (!bCancelled) m_Owner.IndexCompleted();
  // Who waits for the whole index waits for this report too: what the
  // owner published on it is in place, and the owner may go.
  lock.lock();
  m_Progress.bReported = true;
  m_Progress.changed.notify_all();
  return 0;
}

void CIndexBuilder::Scan() {
  CFrameScanner scanner(static_cast<IAsyncReader*>(this), *m_pFacts, m_bBlockReads, *m_pIndex, *m_pGaps,
                        m_pAppend);
  const ScanReport report = scanner.Run(m_pFacts->info.llDataStart);
  std::lock_guard<std::mutex> lock(m_Progress.lock);
  // A cancelled scan stopped at a read it was refused: its index is
  // nobody's any more, and nothing is reported.
  if (m_bCancel) return;
  m_Owner.ScanEnded(report);
  m_Progress.lVisible = m_pIndex->Count();
  m_Progress.rtVisibleEnd.store(m_pFacts->info.rtDuration, std::memory_order_release);
  m_Progress.bComplete = true;
  if (!m_Progress.bPastFirstWindow) {
    m_Progress.bCompleteInFirstWindow = true;
    m_Progress.bPastFirstWindow = true;
  }
  m_Progress.Step();
}

HRESULT STDMETHODCALLTYPE CIndexBuilder::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  {
    std::unique_lock<std::mutex> lock(m_Progress.lock);
    // Every entry but the last is final: the resync may widen the last one,
    // a search past damage drop it.
    const LONG count = m_pIndex->Count();
    m_Progress.lVisible = count > 0 ? count - 1 : 0;
    m_Progress.rtVisibleEnd.store(count > 1 ? m_pIndex->Entry(count - 2).rtEndTime : 0, std::memory_order_release);
    if (!m_Progress.bPastFirstWindow && llPosition + lLength > m_llFirstWindowEnd) {
      m_Progress.bPastFirstWindow = true;
      m_Progress.lFirstWindowVisible = m_Progress.lVisible;
    }
    m_Progress.Step();
    m_Progress.changed.wait(lock, [this] { return m_bCancel || !m_bHold; });
    if (m_bCancel) return E_ABORT;
  }
  const HRESULT hr = WaitForBytes(llPosition + lLength);
  return hr == S_OK ? m_pReader->SyncRead(llPosition, lLength, pBuffer) : hr;
}

HRESULT CIndexBuilder::WaitForBytes(LONGLONG llEnd) {
  if (llEnd > m_llTotal) llEnd = m_llTotal;
  while (m_llAvailable < llEnd) {
    LONGLONG total = 0, available = 0;
    if (FAILED(m_pReader->Length(&total, &available))) return S_OK;  // the read answers
    m_llAvailable = available;
    if (available >= total) m_llTotal = total;
    if (m_llAvailable >= llEnd || available >= total) return S_OK;
    std::unique_lock<std::mutex> lock(m_Progress.lock);
    if (m_Progress.changed.wait_for(lock, std::chrono::milliseconds(kGrowthPollMilliseconds),
                                    [this] { return m_bCancel; }))
      return E_ABORT;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIndexBuilder::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  return m_pReader->Length(pTotal, pAvailable);
}

HRESULT STDMETHODCALLTYPE CIndexBuilder::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  *ppv = NULL;
  if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IAsyncReader)) return E_NOINTERFACE;
  *ppv = static_cast<IAsyncReader*>(this);
  return S_OK;
}

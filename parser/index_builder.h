// The frame index built on a thread of its own, so that a connection reads
// only the beginning of the file and streaming starts at once. The thread
// runs the frame scanner over the source's reader, appending to the
// stream's index (which readers may read meanwhile: frame_index.h); at each
// read it makes the entries before its last one visible under the progress
// lock (index_progress.h), and wakes the readers waiting for them.
//
// A source that is still growing (Length answers less available than
// total: a download, a recording) is indexed as far as it is available;
// the builder polls Length and goes on as the bytes arrive. Cancel (a
// disconnection, the stream's end) ends the thread within the read in
// progress; Hold parks it at its next read.
#pragma once

#include <atomic>
#include <mutex>

#include "baseclasses/am_thread.h"
#include "baseclasses/com_ptr.h"
#include "parser/frame_scanner.h"
#include "parser/index_progress.h"

// What the builder tells the stream it builds for.
class CIndexBuilderOwner {
 public:
  // The scan ended (not cancelled), with the progress lock held: the
  // stream takes what the scan learnt.
  virtual void ScanEnded(const ScanReport& report) = 0;
  // The index is complete and visible; no lock held, on the builder's thread.
  virtual void IndexCompleted() = 0;

 protected:
  ~CIndexBuilderOwner() = default;
};

class CIndexBuilder final : public CAMThread, private IAsyncReader {
 public:
  // How often a growing source's Length is asked again while the scan
  // waits for its bytes.
  static constexpr DWORD kGrowthPollMilliseconds = 50;

  CIndexBuilder(CIndexProgress& progress, CIndexBuilderOwner& owner);
  ~CIndexBuilder() override;

  // Starts the scan from facts.info.llDataStart on pReader (a reference is
  // taken), marking the index incomplete; the connection's wait ends once
  // the scan reads at or past llFirstWindowEnd. false when no thread could
  // be started: the index is as it was.
  bool Start(IAsyncReader* pReader, const StreamFacts& facts, bool bBlockReads, CFrameIndex& index,
             CIndexGaps& gaps, CIndexAppender* pAppend, LONGLONG llFirstWindowEnd);
  // Ends the thread: the read in progress finishes, the next is refused
  // and the scan stops there. The stream's index is then the builder's no
  // more (it stays incomplete). Safe to call when nothing runs.
  void Cancel();
  // Parks the scan at its next read (true) or lets it go on (false).
  void Hold(bool bHold);

 private:
  DWORD ThreadProc() override;
  // The scan, and its end reported under the progress lock.
  void Scan();
  // Waits, lock not held, until the source holds [.., llEnd) or is whole:
  // S_OK, or E_ABORT when cancelled.
  HRESULT WaitForBytes(LONGLONG llEnd);

  // --- the scan's reader: the source's SyncRead, made without the lock
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

  CIndexProgress& m_Progress;
  CIndexBuilderOwner& m_Owner;
  // Set by Start while no thread runs; read by the thread.
  CComPtr<IAsyncReader> m_pReader;
  const StreamFacts* m_pFacts = NULL;
  bool m_bBlockReads = true;
  CFrameIndex* m_pIndex = NULL;
  CIndexGaps* m_pGaps = NULL;
  CIndexAppender* m_pAppend = NULL;
  LONGLONG m_llFirstWindowEnd = 0;
  // The thread's own: what the source said is available.
  LONGLONG m_llTotal = 0;
  LONGLONG m_llAvailable = 0;
  // Under m_Progress.lock.
  bool m_bCancel = false;
  bool m_bHold = false;
};

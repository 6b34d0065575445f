// The native file source with what tests add on top: fault injection, a
// record of the reads, counts of the calls, and a chosen allocator or
// buffer size. Over a byte buffer or a file, as the file source is.
//
// Reference counted as COM prescribes: Create/OpenFile hand out one
// reference. Safe to call from several threads (graph thread and worker).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/file_source.h"

class CMemorySource : public CFileSource {
 public:
  struct ReadRecord {
    LONGLONG llPosition;
    LONG lLength;
    HRESULT hr;
  };
  // A SyncRead at llPosition (and of lLength bytes, unless lLength is -1)
  // copies lBytesCopied bytes (at most what exists) and answers hr instead
  // of reading normally. remaining -1: every time; else so many times.
  // A longer read that holds the whole faulted range (from llPosition,
  // lLength bytes, or the 4 of a header when any length) answers hr too, as a read of a
  // faulty place on a disk does, without counting against remaining: a
  // parser that reads ahead meets the fault where one reading at a time
  // meets it.
  struct ReadFault {
    LONGLONG llPosition;
    LONG lLength;
    HRESULT hr;
    LONG lBytesCopied;
    int remaining;
  };
  struct Counts {
    int length = 0;
    int syncRead = 0;
    int syncReadAligned = 0;
    int requestAllocator = 0;
    int request = 0;
    int waitForNext = 0;
    int beginFlush = 0;
    int endFlush = 0;
    int addRef = 0;
    int release = 0;
    int queryReader = 0;  // successful QueryInterface for IAsyncReader
  };

  static CMemorySource* Create(std::vector<BYTE> bytes);
  // A file-backed source; NULL with a message when it cannot be opened.
  static CMemorySource* OpenFile(const std::string& path, std::string* pError);

  // --- configuration (before or while connected)
  void OmitAsyncReader(bool omit) { m_bOmitReader = omit; }
  void FailLength(HRESULT hr) { m_hrLength = hr; }
  // Every BeginFlush answers hr and flushes nothing, until set back to S_OK.
  void FailBeginFlush(HRESULT hr) { m_hrBeginFlush = hr; }
  void AddReadFault(const ReadFault& fault);
  // Shorthands: every read at llPosition fails with hr; a read at llPosition
  // copies only lBytes and answers S_FALSE, as a source that ends there.
  void FailReadAt(LONGLONG llPosition, HRESULT hr, int times = -1);
  void ShortReadAt(LONGLONG llPosition, LONG lBytes, int times = -1);
  void ClearReadFaults();
  // RequestAllocator: refuse with hr; or grant buffers of this capacity
  // (and count) whatever was asked; or hand out this allocator instead of
  // creating a CLSID_MemoryAllocator.
  void RefuseAllocator(HRESULT hr) { m_hrAllocator = hr; }
  void GrantBuffers(LONG cbBuffer, LONG cBuffers = 0);
  void UseAllocator(IMemAllocator* pAllocator);
  // Reads are recorded by default; benchmarks turn it off.
  void RecordReads(bool record) { m_bRecordReads = record; }

  // --- observation
  std::vector<ReadRecord> Reads() const;
  void ClearReads();
  Counts GetCounts() const;

  HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

 protected:
  // For sources that add to this one (see medium_source.h).
  CMemorySource() = default;
  ~CMemorySource() override;

 private:
  void Count(int Counts::*field);

  // State below is guarded by m_RecordLock, a leaf.
  mutable std::mutex m_RecordLock;
  std::vector<ReadFault> m_Faults;
  std::vector<ReadRecord> m_Reads;
  Counts m_Counts;
  CComPtr<IMemAllocator> m_pAllocator;

  std::atomic<int> m_cSyncRead{0};
  std::atomic<bool> m_bHasFaults{false};
  std::atomic<bool> m_bRecordReads{true};
  bool m_bOmitReader = false;
  HRESULT m_hrLength = S_OK;
  std::atomic<HRESULT> m_hrBeginFlush{S_OK};
  HRESULT m_hrAllocator = S_OK;
  LONG m_cbGrant = 0;
  LONG m_cGrant = 0;
};

// An upstream output pin with IAsyncReader over a byte buffer or a file,
// for tests, tools and benchmarks: what a file source's output pin offers a
// pull-mode parser, with fault injection and a record of what was called.
//
// Reference counted as COM prescribes: Create/OpenFile hand out one
// reference; a connected peer holds one more through its reader. The object
// is safe to call from several threads (graph thread and worker).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

class CMemorySource : public IPin, public IAsyncReader {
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
  // A file-backed source read with pread; the file's length is taken at
  // opening. NULL with a message (e.g. "No such file or directory", "not a
  // regular file") when it cannot be opened.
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
  // The type offered by EnumMediaTypes and used by Connect without a type.
  void SetOfferedType(const GUID& majortype, const GUID& subtype);
  // The filter that QueryPinInfo names (not owned; may be NULL).
  void SetOwner(IBaseFilter* pFilter) { m_pOwner = pFilter; }
  // Reads are recorded by default; benchmarks turn it off.
  void RecordReads(bool record) { m_bRecordReads = record; }

  // --- observation
  std::vector<ReadRecord> Reads() const;
  void ClearReads();
  Counts GetCounts() const;
  ULONG RefCount() const { return m_cRef.load(); }
  IPin* Peer() const { return m_pPeer; }
  bool IsFlushing() const;
  LONGLONG Size() const { return m_llSize; }

  // --- IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // --- IPin (an output pin)
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** ppPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* pId) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  // BeginFlush and EndFlush are shared by IPin and IAsyncReader; on an
  // output pin IPin's are not called, so one body serves the reader.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // --- IAsyncReader
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

 private:
  CMemorySource();
  virtual ~CMemorySource();
  HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied);
  HRESULT ReadSample(IMediaSample* pSample);
  void FillType(AM_MEDIA_TYPE* pmt) const;

  struct Pending {
    IMediaSample* pSample;
    DWORD_PTR dwUser;
    HRESULT hr;
  };

  std::atomic<ULONG> m_cRef{1};
  std::vector<BYTE> m_Bytes;
  int m_fd = -1;
  LONGLONG m_llSize = 0;

  mutable std::mutex m_Lock;
  std::condition_variable m_Queued;
  std::vector<ReadFault> m_Faults;
  std::vector<ReadRecord> m_Reads;
  std::deque<Pending> m_Pending;
  Counts m_Counts;
  std::atomic<int> m_cSyncRead{0};
  std::atomic<bool> m_bHasFaults{false};
  bool m_bFlushing = false;

  bool m_bOmitReader = false;
  std::atomic<bool> m_bRecordReads{true};
  HRESULT m_hrLength = S_OK;
  std::atomic<HRESULT> m_hrBeginFlush{S_OK};
  HRESULT m_hrAllocator = S_OK;
  LONG m_cbGrant = 0;
  LONG m_cGrant = 0;
  IMemAllocator* m_pAllocator = nullptr;
  GUID m_Major;
  GUID m_Sub;
  GUID m_ConnectedMajor;  // the type of the connection made
  GUID m_ConnectedSub;
  IBaseFilter* m_pOwner = nullptr;
  IPin* m_pPeer = nullptr;
};

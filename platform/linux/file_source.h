// The native stand-in for the runtime's File Source (Async): an output pin
// with IAsyncReader over a file (read with pread, small reads from a block
// read ahead) or over bytes in memory, which is what a file source offers
// a pull-mode parser.
//
// Reference counted as COM prescribes: Create and Open hand out one
// reference; a connected peer holds one more through its reader. Safe to
// call from several threads (graph thread and worker). Requests are served
// at once: Request reads the sample and queues it for WaitForNext.
//
// The reading and the COM methods are virtual, so that a test double can
// derive and add faults, records and counts without a hook in here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "baseclasses/com_object.h"
#include "baseclasses/com_ptr.h"
#include "platform/linux/file_read_ahead.h"
#include "platform/platform.h"

class CFileSource : public CComObject<IPin, IAsyncReader> {
 public:
  static CFileSource* Create(std::vector<BYTE> bytes);
  // The file's length is taken at opening. NULL with a message (e.g. "No
  // such file or directory", "is a directory", "not a regular file") when
  // it cannot be opened.
  static CFileSource* Open(const std::string& path, std::string* pError);

  // The type offered by EnumMediaTypes and used by Connect without a type
  // (MEDIATYPE_Stream / MEDIASUBTYPE_MPEG1Audio unless set).
  void SetOfferedType(const GUID& majortype, const GUID& subtype);
  // The filter that QueryPinInfo names (not owned; may be NULL).
  void SetOwner(IBaseFilter* pFilter) { m_pOwner = pFilter; }

  IPin* Peer() const { return m_pPeer.Get(); }
  bool IsFlushing() const;
  LONGLONG Size() const { return m_llSize; }

  // Copies what exists of the range [llPosition, llPosition + lLength):
  // S_OK when all of it was there, S_FALSE when the source ended first,
  // E_FAIL when the file could not be read, E_INVALIDARG for a negative
  // position or length. *pCopied is the number of bytes copied.
  virtual HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied);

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
  // pPreferred, else a new CLSID_MemoryAllocator, set to what was asked
  // (alignment at least 1).
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

 protected:
  CFileSource();
  ~CFileSource() override;
  void* Find(REFIID riid) override;
  // For derived sources: the bytes or the file to read (once, before use).
  void SetBytes(std::vector<BYTE> bytes);
  bool OpenPath(const std::string& path, std::string* pError);

 private:
  HRESULT ReadSample(IMediaSample* pSample);
  void FillType(AM_MEDIA_TYPE* pmt) const;

  struct Pending {
    CComPtr<IMediaSample> pSample;
    DWORD_PTR dwUser;
    HRESULT hr;
  };

  // Set once before the source is shared, read without a lock after.
  std::vector<BYTE> m_Bytes;
  int m_fd = -1;
  LONGLONG m_llSize = 0;
  CFileReadAhead m_ReadAhead;  // the file's small reads

  // State below is guarded by m_Lock, a leaf: nothing is called under it.
  mutable std::mutex m_Lock;
  std::condition_variable m_Queued;
  std::deque<Pending> m_Pending;
  bool m_bFlushing = false;

  // Connection state: the graph connects and disconnects from one thread.
  GUID m_Major;
  GUID m_Sub;
  GUID m_ConnectedMajor;  // the type of the connection made
  GUID m_ConnectedSub;
  IBaseFilter* m_pOwner = nullptr;
  CComPtr<IPin> m_pPeer;
};

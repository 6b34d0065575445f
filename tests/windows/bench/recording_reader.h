// An IAsyncReader in front of another that writes down every SyncRead, so
// that the benchmark can replay the exact reads of a connection.
#pragma once

#include <vector>

#include <windows.h>
#include <dshow.h>

struct ReadCall {
  LONGLONG llPosition;
  LONG lLength;
};

class RecordingReader final : public IAsyncReader {
 public:
  explicit RecordingReader(IAsyncReader* pInner) : m_pInner(pInner) {}
  const std::vector<ReadCall>& Calls() const { return m_Calls; }

  // Lives on the caller's stack: references are not counted.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  IAsyncReader* m_pInner;
  std::vector<ReadCall> m_Calls;
};

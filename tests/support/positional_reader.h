// An IAsyncReader over bytes whose faults belong to places in the source,
// not to particular calls: a read that touches a faulty range answers that
// range's code, a read past the bytes' end answers S_FALSE, and Length may
// give a total other than the bytes' size. So a read that succeeds promises
// that every smaller read inside it succeeds with the same bytes, which is
// what a parser that reads ahead relies on, and the reads one at a time and
// the block reads can be compared on the same faults.
//
// Single-threaded; lives on the caller's stack (references are not counted).
#pragma once

#include <vector>

#include "parser/reader_source.h"
#include "platform/platform.h"

class CPositionalReader final : public IAsyncReader, public CReaderSource {
 public:
  struct FaultyRange {
    LONGLONG llStart;
    LONGLONG llEnd;  // exclusive
    HRESULT hr;      // a failure code, or S_FALSE for a source that stops there
  };

  CPositionalReader(std::vector<BYTE> bytes, LONGLONG llReportedLength)
      : m_Bytes(std::move(bytes)), m_llReportedLength(llReportedLength) {}

  void AddFault(const FaultyRange& range) { m_Faults.push_back(range); }
  // The source changes under the parser, as a file written while read.
  void Change(LONGLONG llPosition, BYTE value) {
    if (llPosition >= 0 && llPosition < LONGLONG(m_Bytes.size())) m_Bytes[size_t(llPosition)] = value;
  }
  int SyncReads() const { return m_cSyncRead; }
  int AcquiredNotReleased() const { return m_cHeld; }

  // --- CReaderSource
  HRESULT AcquireReader(IAsyncReader** ppReader) override;

  // --- IUnknown: counts what the parser holds, never deletes
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cHeld + 1); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cHeld + 1); }

  // --- IAsyncReader
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

 private:
  std::vector<BYTE> m_Bytes;
  LONGLONG m_llReportedLength;
  std::vector<FaultyRange> m_Faults;
  int m_cSyncRead = 0;
  int m_cHeld = 0;
};

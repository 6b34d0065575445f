// The IAsyncReader side the parser's reader doubles share. The parser only
// reads synchronously and asks for the length, so a double writes those two
// and the rest answers E_NOTIMPL. References are counted from 1 (the test's
// own) and nothing is deleted, so a test can check that the parser gave
// back every reference it took.
#pragma once

#include "parser/reader_source.h"
#include "platform/platform.h"

class CSyncReaderDouble : public IAsyncReader, public CReaderSource {
 public:
  HRESULT AcquireReader(IAsyncReader** pp) override {
    AddRef();
    *pp = this;
    return S_OK;
  }
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

  ULONG Refs() const { return m_cRef; }

 private:
  ULONG m_cRef = 1;
};

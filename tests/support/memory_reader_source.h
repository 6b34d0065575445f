// Hands a memory source's IAsyncReader to the parser the way the input pin
// does: a new reference per call, a failure when no source is attached or
// the source offers no reader.
#pragma once

#include "parser/reader_source.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/memory_source.h"

class CMemoryReaderSource : public CReaderSource {
 public:
  explicit CMemoryReaderSource(CMemorySource* pSource) : m_pSource(pSource) {}
  CMemoryReaderSource(const CMemoryReaderSource&) = delete;
  CMemoryReaderSource& operator=(const CMemoryReaderSource&) = delete;

  HRESULT AcquireReader(IAsyncReader** ppReader) override {
    if (ppReader == nullptr) return E_POINTER;
    *ppReader = nullptr;
    ++m_cAcquired;
    if (!m_pSource) return VFW_E_NOT_CONNECTED;
    return m_pSource->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(ppReader));
  }
  void Detach() { m_pSource.Reset(); }
  int Acquired() const { return m_cAcquired; }

 private:
  CComPtr<CMemorySource> m_pSource;
  int m_cAcquired = 0;
};

// Hands a source pin's IAsyncReader to the parser the way the input pin
// does: a new reference per call, a failure when the pin offers no reader.
#pragma once

#include "parser/reader_source.h"
#include "platform/base/com_ptr.h"

class CPinReaderSource : public CReaderSource {
 public:
  explicit CPinReaderSource(IPin* pSource) : m_pSource(pSource) {}
  CPinReaderSource(const CPinReaderSource&) = delete;
  CPinReaderSource& operator=(const CPinReaderSource&) = delete;

  HRESULT AcquireReader(IAsyncReader** ppReader) override {
    if (ppReader == nullptr) return E_POINTER;
    return m_pSource->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(ppReader));
  }

 private:
  const CComPtr<IPin> m_pSource;
};

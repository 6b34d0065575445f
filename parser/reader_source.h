// Where the parser gets the connected source's reader from: the input pin in
// the filter, a test double or a file in tests and tools.
#pragma once

#include "platform/platform.h"

class CReaderSource {
 public:
  // The connected source's reader with a reference added; a failure code
  // and NULL when there is none.
  virtual HRESULT AcquireReader(IAsyncReader** ppReader) = 0;

 protected:
  ~CReaderSource() = default;
};

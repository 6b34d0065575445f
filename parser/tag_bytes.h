// Where the tag readers' bytes come from: the source itself, a read-ahead
// window over it, or memory in tests.
#pragma once

#include "platform/platform.h"

// SyncRead's contract: S_OK when all lLength bytes are in pBuffer.
class CTagByteSource {
 public:
  virtual HRESULT Read(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;

 protected:
  ~CTagByteSource() = default;
};

// A downstream input pin for the sinks at the end of a chain (the play
// sink, the tests' recording sink): the base input pin of a pin that
// belongs to no filter. It counts its own references (its creator takes
// the first, WithCreatorReference), is always stopped, reports no filter in its pin info, takes
// the type the connecting pin offers (proposing none) and is only ever
// connected to. A derived sink says what it does with samples, flushes and
// the end of the stream, and may refuse types or offer an allocator.
#pragma once

#include <vector>

#include "baseclasses/base_input_pin.h"
#include "baseclasses/critical_section.h"

class CSinkPin : public CBaseInputPin {
 public:
  // The connection's format block.
  std::vector<BYTE> ConnectionFormat() const;

  // Every type, unless a derived sink refuses it.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // E_UNEXPECTED: an input pin is connected to, it does not connect.
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;

 protected:
  CSinkPin();
  ~CSinkPin() override;

 private:
  // The pin lock of the connection; a leaf.
  mutable CCritSec m_ConnectionLock;
};

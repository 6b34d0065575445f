// The connection side of a downstream input pin with IMemInputPin, for the
// sinks at the end of a chain (the play sink, the tests' recording sink):
// it takes the type the connecting pin offers (proposing none), keeps the
// peer and the type, and answers the pin queries; the allocator it is told
// of and several samples at once are CMemInputPin's. It belongs to no
// filter, so it counts its own references. A derived sink says what it does
// with samples, flushes and the end of the stream, and may refuse types or
// offer an allocator.
#pragma once

#include <mutex>
#include <vector>

#include "platform/base/com_object.h"
#include "platform/base/com_ptr.h"
#include "platform/base/mem_input_pin.h"

class CSinkPin : public CComObject<IPin, CMemInputPin> {
 public:
  // The connection's format block.
  std::vector<BYTE> ConnectionFormat() const;

  // --- IPin (an input pin)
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
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 protected:
  CSinkPin() = default;
  ~CSinkPin() override;
  void* Find(REFIID riid) override;
  // Whether a connection of this type is taken; all are by default.
  virtual bool AcceptsType(const AM_MEDIA_TYPE& mt) { return true; }

 private:
  // State below is guarded by m_ConnectionLock, a leaf.
  mutable std::mutex m_ConnectionLock;
  GUID m_Major{}, m_Sub{};
  std::vector<BYTE> m_Format;
  CComPtr<IPin> m_pPeer;
};

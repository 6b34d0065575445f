// An output pin that pushes into the downstream pin's IMemInputPin through
// an allocator negotiated at connection.
#pragma once

#include "baseclasses/base_pin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                 LPCWSTR pName);
  ~CBaseOutputPin() override;

  // Refuses a peer of our own direction (VFW_E_INVALID_DIRECTION) and takes
  // its IMemInputPin (its query failure returned).
  HRESULT CheckConnect(IPin* pPin) override;
  // Negotiates the allocator (DecideAllocator).
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // Decommits and releases the allocator, releases the IMemInputPin.
  HRESULT BreakConnect() override;

  // From CompleteConnect, under the pin lock: the peer's allocator, else a
  // new one from InitAllocator, sized by DecideBufferSize with the peer's
  // requirements, and announced to the peer with NotifyAllocator (not
  // read-only). On S_OK *ppAlloc carries a reference for the pin; on a
  // failure it is NULL and the connection fails.
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
  // From DecideAllocator, under the pin lock, with the peer's requirements
  // in pprop: sets the allocator's properties (SetProperties). A failure
  // refuses that allocator; the next one is tried.
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) = 0;
  // From DecideAllocator when the peer offers none that fits: a new
  // allocator with a reference for the caller. A new CLSID_MemoryAllocator
  // in the base.
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
  // On the delivering thread, no lock held: a sample from the allocator
  // (GetBuffer); VFW_E_NO_ALLOCATOR while unconnected.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                    REFERENCE_TIME* pEndTime, DWORD dwFlags);
  // On the delivering thread, no lock held: the downstream Receive;
  // VFW_E_NOT_CONNECTED without a peer.
  virtual HRESULT Deliver(IMediaSample* pSample);
  // The downstream EndOfStream, BeginFlush, EndFlush and NewSegment, no
  // lock held; VFW_E_NOT_CONNECTED without a peer.
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // Commit and Decommit the allocator; VFW_E_NO_ALLOCATOR without one.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // An output pin receives no data: E_UNEXPECTED.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

 protected:
  CComPtr<IMemAllocator> m_pAllocator;
  CComPtr<IMemInputPin> m_pInputPin;
};

// The other end of a connection: a pin of another filter with IPin and
// IMemInputPin, scripted by the test and recording what reaches it. It lives
// in the test's scope and counts references without deleting itself.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "baseclasses/media_type.h"
#include "platform/platform.h"

class CPeerPin : public IPin, public IMemInputPin {
 public:
  explicit CPeerPin(PIN_DIRECTION dir = PINDIR_INPUT, std::vector<std::string>* pJournal = nullptr);
  ~CPeerPin();

  // --- script
  std::vector<CMediaType> offered;  // its EnumMediaTypes
  std::vector<GUID> accepted;       // subtypes ReceiveConnection takes; empty: all
  bool bMemInput = true;            // answers IID_IMemInputPin
  IMemAllocator* pOwnAllocator = nullptr;  // GetAllocator's answer; none: VFW_E_NO_ALLOCATOR
  HRESULT hrRequirements = E_NOTIMPL;
  ALLOCATOR_PROPERTIES requirements = {};
  HRESULT hrNotifyAllocator = S_OK;

  // --- record
  std::vector<CMediaType> received;  // types ReceiveConnection was offered
  IPin* pConnector = nullptr;        // not counted
  IMemAllocator* pNotified = nullptr;  // counted, as a real pin keeps it
  BOOL bNotifiedReadOnly = TRUE;
  int cDisconnect = 0, cEndOfStream = 0, cBeginFlush = 0, cEndFlush = 0, cNewSegment = 0,
      cReceive = 0, cEnumMediaTypes = 0;

  LONG RefCount() const { return m_cRef.load(); }
  void SetJournal(std::vector<std::string>* pJournal) { m_pJournal = pJournal; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return ++cEndOfStream, S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return ++cBeginFlush, S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return ++cEndFlush, S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
    return ++cNewSegment, S_OK;
  }

  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return ++cReceive, S_OK; }
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, LONG, LONG*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

 private:
  void Log(const char* pWhat);

  const PIN_DIRECTION m_dir;
  std::vector<std::string>* m_pJournal;
  std::atomic<LONG> m_cRef{0};
};

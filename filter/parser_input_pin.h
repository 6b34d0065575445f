// The pull-mode input pin: connects only to a pin that offers IAsyncReader,
// routes the connection steps to the filter's table, and owns the pull
// worker that its Active and Inactive start and stop. It moves no data.
#pragma once

#include "filter/stream_puller.h"
#include "baseclasses/base_classes.h"

class CParserFilterBase;

class CParserInputPin final : public CBasePin {
 public:
  CParserInputPin(const WCHAR* pObjectName, CParserFilterBase* pParser, HRESULT* phr,
                  LPCWSTR pName);
  ~CParserInputPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // CBasePin's, marked on the filter as a connection in progress (a Pause
  // meanwhile is refused), so no state change meets half a connection.
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  // CBasePin's, under the pin lock: a query waits for a connection in
  // progress instead of probing the source beside it.
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  // CBasePin's, under the filter's state lock too.
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  DWORD PauseForSeek() { return m_Puller.PauseForSeek(); }
  HRESULT ResumeAfterSeek(DWORD previous) { return m_Puller.ResumeAfterSeek(previous); }
  void AcquireReader(IAsyncReader** ppReader) { *ppReader = m_Puller.AcquireReader(); }

  // The worker's client lock: held across a whole restart, and across the
  // release of the index when the pin disconnects.
  CCritSec* WorkerLock() RETURN_CAPABILITY(m_Puller.m_AccessLock) { return &m_Puller.m_AccessLock; }
  CStreamPuller& Puller() { return m_Puller; }

 private:
  // Runs connect (the base's Connect or ReceiveConnection) as one
  // connection in progress: VFW_E_NOT_STOPPED unless the filter is stopped.
  template <typename Connection>
  HRESULT Connecting(Connection connect);

  CParserFilterBase* const m_pParser;
  // The pin lock (CBasePin's m_pLock): the connection operations of this
  // pin, held across the probe and the index scan of a connection; before
  // the worker's lock, which the disconnection takes inside it.
  CCritSec m_PinLock ACQUIRED_BEFORE(m_Puller.m_AccessLock);
  CStreamPuller m_Puller;
};

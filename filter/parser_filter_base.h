// The generic pull-mode parser filter: two pins made on demand, the state
// lock and the streaming lock, pin lookup, Stop and Pause, and the table of
// operations through which the pins and the pull worker reach the parser.
// Every caller goes through the table; the parser overrides what is its own.
#pragma once

#include "platform/base/base_classes.h"

class CParserInputPin;
class CParserOutputPin;

class CParserFilterBase : public CBaseFilter {
 public:
  CParserFilterBase(IUnknown* pUnk, HRESULT* phr, REFCLSID clsid);
  ~CParserFilterBase() override;

  int GetPinCount() override;
  // Makes both pins on the first call; 0 is the input, 1 the output.
  CBasePin* GetPin(int n) override;

  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;

  // --- the table of operations, in this order
  virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
  virtual HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  // S_OK: more to come; S_FALSE: the stream ends with this sample.
  virtual HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample) = 0;
  virtual HRESULT RestartAt(REFERENCE_TIME rtStart) = 0;
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  virtual HRESULT AlterQuality(Quality q);
  virtual HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* pmt);
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
  virtual HRESULT BreakConnect(PIN_DIRECTION dir) = 0;
  virtual HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pPin) = 0;
  // Straight to the downstream IMemInputPin; called on the worker thread.
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CParserInputPin* InputPin() const { return m_pInPin; }
  CParserOutputPin* OutputPin() const { return m_pOutPin; }
  CCritSec* StateLock() { return &m_StateLock; }

 protected:
  BOOL m_bEndOfStreamSent;
  CCritSec m_StateLock;
  CCritSec m_StreamLock;
  CParserInputPin* m_pInPin;
  CParserOutputPin* m_pOutPin;
};

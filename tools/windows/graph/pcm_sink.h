// A renderer that takes 16-bit PCM and nothing else: the stand-in for the
// audio device that this runtime lacks. Its one input pin writes every byte
// of PCM it receives to a file as it comes, and counts them; end-of-stream
// is reported to the graph as EC_COMPLETE, as a renderer does, and the
// filter says it is a renderer (IAMFilterMiscFlags) so that the graph waits
// for it. IMediaSeeking on the filter passes every call to the pin it is
// connected to, so the graph's seeking reaches the decoder and through it
// the parser.
//
// Because it takes only PCM, intelligent connect cannot end the parser's
// output in it directly: rendering the parser's output pin must find a
// decoder.
#pragma once

#include <cstdio>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include "baseclasses/base_classes.h"
#include "baseclasses/com_ptr.h"
#include "tools/windows/graph/upstream_seeking.h"

// {5B0C3F62-2D1E-4E8A-9C57-7A4D3E91B6F0}
extern const CLSID kClsidPcmSink;

class CPcmSink;

class CPcmSinkPin final : public CBaseInputPin {
 public:
  CPcmSinkPin(CPcmSink* pSink, CCritSec* pLock, HRESULT* phr);

  // Audio, PCM subtype, WAVEFORMATEX with WAVE_FORMAT_PCM and 16 bits.
  HRESULT CheckMediaType(const CMediaType* pmt) override;

  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  // Writes the sample's PCM (nothing while flushing); S_OK.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;

 private:
  CPcmSink* m_pSink;
};

class CPcmSink final : public CBaseFilter, public IAMFilterMiscFlags, public CUpstreamSeeking {
 public:
  // A new sink with one reference, or NULL.
  static CPcmSink* Create();

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }

  // --- what was received (safe from any thread)
  // Bytes of PCM received.
  unsigned long long PcmBytes() const;
  // Before a run: where the PCM goes as it arrives, so that a long stream
  // costs no memory (NULL: nowhere, it is only counted). WritesSucceeded is
  // false once a write failed.
  void WritePcmTo(FILE* out);
  bool WritesSucceeded() const;
  // The connection's format; zeroed while unconnected.
  WAVEFORMATEX Format() const;
  int EndOfStreamCount() const;
  // Waits for the count-th end-of-stream; false after msTimeout.
  bool WaitForEndOfStream(int count, DWORD msTimeout) const;

  // IAMFilterMiscFlags
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

 private:
  friend class CPcmSinkPin;
  CPcmSink();
  ~CPcmSink() override;

  IPin* SeekingInput() override { return &m_Pin; }
  void Record(IMediaSample* pSample);
  void RecordEndOfStream();

  CCritSec m_FilterLock;
  CPcmSinkPin m_Pin;

  mutable std::mutex m_RecordLock;
  mutable std::condition_variable m_Changed;
  unsigned long long m_cbPcm = 0;
  FILE* m_pOut = nullptr;
  bool m_bWriteFailed = false;
  int m_cEndOfStream = 0;
};

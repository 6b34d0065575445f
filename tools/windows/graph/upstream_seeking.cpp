/*
 * Forwards every IMediaSeeking call to the pin connected to the renderer's input and returns that
 * pin's answer unchanged. Upstream finds the peer through SeekingInput and asks it for the
 * interface, and PASS_UPSTREAM builds each method around that lookup. Nothing is cached between
 * calls, so a reconnected input takes effect at the next call.
 */
#include "tools/windows/graph/upstream_seeking.h"

CComPtr<IMediaSeeking> CUpstreamSeeking::Upstream() {
  IPin* pInput = SeekingInput();
  CComPtr<IPin> peer;
  CComPtr<IMediaSeeking> seeking;
  // No input pin, a failed ConnectedTo and a null peer all lead to the same empty result, which
  // the seeking methods answer with E_NOTIMPL.
  if (pInput == nullptr || FAILED(pInput->ConnectedTo(peer.Put())) || !peer) {
    peer.Detach();  // a failed call hands out no reference
    return seeking;
  }
  // A peer without IMediaSeeking also gives an empty pointer; Detach drops whatever the failed
  // query left there without calling Release on it.
  if (FAILED(peer->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()))) seeking.Detach();
  return seeking;
}

// Expands to a whole method body that declares a local and returns, so it can stand only once in a
// method, and the semicolon after its use ends the return statement. The local holds its reference
// until the forwarded call has returned, so the interface stays alive even if the pins are
// disconnected meanwhile.
#define PASS_UPSTREAM(call)                        \
  const CComPtr<IMediaSeeking> up = Upstream();    \
  if (!up) return E_NOTIMPL;                       \
  return up->call

HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetCapabilities(DWORD* p) { PASS_UPSTREAM(GetCapabilities(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::CheckCapabilities(DWORD* p) { PASS_UPSTREAM(CheckCapabilities(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::IsFormatSupported(const GUID* p) { PASS_UPSTREAM(IsFormatSupported(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::QueryPreferredFormat(GUID* p) { PASS_UPSTREAM(QueryPreferredFormat(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetTimeFormat(GUID* p) { PASS_UPSTREAM(GetTimeFormat(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::IsUsingTimeFormat(const GUID* p) { PASS_UPSTREAM(IsUsingTimeFormat(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::SetTimeFormat(const GUID* p) { PASS_UPSTREAM(SetTimeFormat(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetDuration(LONGLONG* p) { PASS_UPSTREAM(GetDuration(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetStopPosition(LONGLONG* p) { PASS_UPSTREAM(GetStopPosition(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetCurrentPosition(LONGLONG* p) { PASS_UPSTREAM(GetCurrentPosition(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                      LONGLONG Source, const GUID* pSourceFormat) {
  PASS_UPSTREAM(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                 DWORD dwStopFlags) {
  PASS_UPSTREAM(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  PASS_UPSTREAM(GetPositions(pCurrent, pStop));
}
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  PASS_UPSTREAM(GetAvailable(pEarliest, pLatest));
}
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::SetRate(double dRate) { PASS_UPSTREAM(SetRate(dRate)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetRate(double* p) { PASS_UPSTREAM(GetRate(p)); }
HRESULT STDMETHODCALLTYPE CUpstreamSeeking::GetPreroll(LONGLONG* p) { PASS_UPSTREAM(GetPreroll(p)); }

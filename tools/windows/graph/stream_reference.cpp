/*
 * Runs the parser's probe over a reader the caller keeps alive and returns the stream facts it
 * found.
 */
#include "tools/windows/graph/stream_reference.h"

#include "baseclasses/com_ptr.h"

// The temporary adds the reference and Detach passes it on, so the caller has to release it.
HRESULT ReaderHolder::AcquireReader(IAsyncReader** ppReader) {
  *ppReader = CComPtr<IAsyncReader>(m_pReader).Detach();
  return S_OK;
}

HRESULT ReadStreamFacts(IAsyncReader* pReader, StreamInfo* pFacts, ProbeReport* pReport) {
  ReaderHolder holder(pReader);
  CMpegAudioStream stream(&holder);
  const int refused = stream.ProbeStream();
  // Copied before a refusal is returned, so the caller gets the report while pFacts stays
  // untouched.
  if (pReport) *pReport = stream.LastProbe();
  if (refused) return VFW_E_TYPE_NOT_ACCEPTED;
  *pFacts = stream.GetStreamInfo();
  pFacts->rtDuration = 0;
  return S_OK;
}

#include "tools/windows/graph/stream_reference.h"

#include "platform/base/com_ptr.h"

HRESULT ReaderHolder::AcquireReader(IAsyncReader** ppReader) {
  *ppReader = CComPtr<IAsyncReader>(m_pReader).Detach();
  return S_OK;
}

HRESULT ReadStreamReference(IAsyncReader* pReader, StreamInfo* pFacts,
                            std::vector<IndexedFrame>* pFrames, ProbeReport* pReport) {
  ReaderHolder holder(pReader);
  CMpegAudioStream stream(&holder);
  const int refused = stream.ProbeStream();
  if (pReport) *pReport = stream.LastProbe();
  if (refused) return VFW_E_TYPE_NOT_ACCEPTED;
  if (pFrames) {
    stream.BuildFrameIndex();
    pFrames->clear();
    for (const FrameIndexEntry* e = stream.IndexHead(); e; e = e->pNext)
      pFrames->push_back(IndexedFrame{e->llPosition, e->lLength, e->rtEndTime});
  }
  *pFacts = stream.GetStreamInfo();
  if (!pFrames) pFacts->rtDuration = 0;
  return S_OK;
}

size_t FrameForTime(const std::vector<IndexedFrame>& frames, REFERENCE_TIME t) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].rtEndTime >= t) return i;
  return frames.empty() ? 0 : frames.size() - 1;
}

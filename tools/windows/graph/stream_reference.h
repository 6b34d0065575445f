// The stream as the parser's own code reads it through a reader: the probe's
// stream facts and, on request, the frame index. Tests take the expected
// frame positions and the duration from here; the windows tool takes the
// facts that no DirectShow interface exposes (lsf, data start and end).
#pragma once

#include <vector>

#include "parser/mpeg_audio_stream.h"

// Hands the parser's code one reader, a reference added per call.
class ReaderHolder final : public CReaderSource {
 public:
  explicit ReaderHolder(IAsyncReader* pReader) : m_pReader(pReader) {}
  HRESULT AcquireReader(IAsyncReader** ppReader) override;

 private:
  IAsyncReader* m_pReader;
};

struct IndexedFrame {
  LONGLONG llPosition;
  LONG lLength;
  REFERENCE_TIME rtEndTime;
};

// S_OK with the facts (and the frames when pFrames is given, which scans the
// whole stream; the duration is 0 without them); VFW_E_TYPE_NOT_ACCEPTED
// when the probe refuses the stream, with the probe's report of why in
// pReport when given.
HRESULT ReadStreamReference(IAsyncReader* pReader, StreamInfo* pFacts,
                            std::vector<IndexedFrame>* pFrames, ProbeReport* pReport = nullptr);

// The frame that a seek to t starts at: the first ending at or after t, else
// the last.
size_t FrameForTime(const std::vector<IndexedFrame>& frames, REFERENCE_TIME t);

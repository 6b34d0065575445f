// The stream as the parser's own code reads it through a reader: the probe's
// stream facts, which no DirectShow interface exposes (lsf, data start and
// end), for the windows tool.
#pragma once

#include "parser/mpeg_audio_stream.h"

// Hands the parser's code one reader, a reference added per call.
class ReaderHolder final : public CReaderSource {
 public:
  explicit ReaderHolder(IAsyncReader* pReader) : m_pReader(pReader) {}
  HRESULT AcquireReader(IAsyncReader** ppReader) override;

 private:
  IAsyncReader* m_pReader;
};

// S_OK with the facts the probe records (the duration 0: nothing is
// indexed); VFW_E_TYPE_NOT_ACCEPTED when the probe refuses the stream, with
// the probe's report of why in pReport when given.
HRESULT ReadStreamFacts(IAsyncReader* pReader, StreamInfo* pFacts, ProbeReport* pReport = nullptr);

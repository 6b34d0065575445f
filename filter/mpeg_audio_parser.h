// The MPEG audio Layer III parser filter: the generic parser filter over the
// MPEG audio stream it holds (probe, frame index, cursor and times) as its
// format, with the file's tags as IAMMediaContent. The module's class
// factory creates it.
#pragma once

#include "filter/media_content.h"
#include "filter/parser_filter_base.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/reader_source.h"

class CMpegAudioParser : public CParserFilterBase, private CReaderSource {
 public:
  // NULL when out of memory; the class factory's *phr is left alone.
  static CUnknown* CALLBACK CreateInstance(IUnknown* pUnk, HRESULT* phr);

  explicit CMpegAudioParser(IUnknown* pUnk);
  ~CMpegAudioParser() override;

  // Adds IAMMediaContent, the file's tags, to what CBaseFilter answers.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The file's tags come and go with the input's connection.
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pPin) override;

  // For tools and tests: the stream facts, the index and the cursor.
  const CMpegAudioStream& Stream() const { return m_Stream; }

 private:
  HRESULT AcquireReader(IAsyncReader** ppReader) override;
  // The connected file's tags, for IAMMediaContent.
  void ReadTags();

  CMpegAudioStream m_Stream;
  CMediaContent m_MediaContent;
};

#include "filter/mpeg_audio_parser.h"

#include <new>
#include <utility>

#include "filter/parser_input_pin.h"
#include "module/class_id.h"
#include "parser/id3_tags.h"
#include "baseclasses/com_ptr.h"

CUnknown* CALLBACK CMpegAudioParser::CreateInstance(IUnknown* pUnk, HRESULT*) {
  return new (std::nothrow) CMpegAudioParser(pUnk);
}

CMpegAudioParser::CMpegAudioParser(IUnknown* pUnk)
    : CParserFilterBase(pUnk, CLSID_Zarvent, &m_Stream), m_Stream(this), m_MediaContent(GetOwner()) {}

HRESULT STDMETHODCALLTYPE CMpegAudioParser::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && IsEqualIID(riid, IID_IAMMediaContent))
    return GetInterface(static_cast<IAMMediaContent*>(&m_MediaContent), ppv);
  return CParserFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

CMpegAudioParser::~CMpegAudioParser() {
  // A filter whose peers let go of its pins while it streams goes with its
  // last reference, worker and all. The worker fills from m_Stream's index
  // through this object's operations: it ends before they go.
  if (m_pInPin != nullptr) m_pInPin->Inactive();
}

HRESULT CMpegAudioParser::AcquireReader(IAsyncReader** ppReader) {
  *ppReader = nullptr;
  if (m_pInPin != nullptr) m_pInPin->AcquireReader(ppReader);
  // Reached through QueryAccept on an unconnected pin there is nothing to
  // probe: the type is refused.
  return *ppReader != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CMpegAudioParser::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) m_MediaContent.ClearTags();
  return CParserFilterBase::BreakConnect(dir);
}

HRESULT CMpegAudioParser::CompleteConnect(PIN_DIRECTION dir, IPin* pPin) {
  // The stream is made only as the input connects, and goes as it lets go.
  // Its tags are read first: on a medium that serves one request at a time
  // they would otherwise wait behind the index builder's reads, and the
  // first sample behind them.
  if (dir == PINDIR_INPUT && m_Stream.IsStreamAccepted() && !m_Stream.IsIndexBuilt()) ReadTags();
  return CParserFilterBase::CompleteConnect(dir, pPin);
}

void CMpegAudioParser::ReadTags() {
  CComPtr<IAsyncReader> reader;
  if (FAILED(AcquireReader(reader.Put()))) return;
  // A file whose tags cannot be read plays all the same, without them.
  CTagSet tags;
  if (SUCCEEDED(ReadStreamTags(reader.Get(), &tags))) m_MediaContent.SetTags(std::move(tags));
}

/*
 * Loads a file into the runtime's source filter, notes the type it was given and, if the filter
 * would refuse that type, may load it a second time under the accepted one. The bytes decide on
 * the second load: the parser's own probe must find MPEG audio through the first source's output
 * pin. The label keeps the types of the first load even after a second, so the note made from it
 * can tell both what the file was called and what was done about it.
 */
#include "tools/windows/graph/file_source_label.h"

#include "parser/mpeg_audio_stream.h"
#include "baseclasses/am_media_type.h"
#include "tools/windows/graph/graph_listing.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/stream_reference.h"

namespace {

bool IsFilterType(const GUID& major, const GUID& sub) {
  return IsEqualGUID(major, MEDIATYPE_Stream) && IsEqualGUID(sub, MEDIASUBTYPE_MPEG1Audio);
}

// A null pmt lets the source choose the type; otherwise the file is loaded under the type given.
// *pSource is set last, so a failure leaves it as it was.
HRESULT Load(const std::wstring& path, const AM_MEDIA_TYPE* pmt, CComPtr<IBaseFilter>* pSource) {
  CComPtr<IBaseFilter> source;
  HRESULT hr = CreateRuntimeFilter(CLSID_AsyncReader, &source);
  if (FAILED(hr)) return hr;
  CComPtr<IFileSourceFilter> file;
  if (FAILED(hr = source.As(IID_IFileSourceFilter, &file))) return hr;
  if (FAILED(hr = file->Load(path.c_str(), pmt))) return hr;
  *pSource = source;
  return S_OK;
}

// The probe the filter's input makes, on the source's own reader.
bool BytesHoldMpegAudio(IPin* pOut) {
  CComPtr<IAsyncReader> reader;
  if (FAILED(pOut->QueryInterface(IID_IAsyncReader, reader.PutVoid()))) return false;
  ReaderHolder holder(reader.Get());
  CMpegAudioStream stream(&holder);
  // The wanted type is passed, not the label's, so that the answer depends on the bytes and not on
  // the type that was already found wrong.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  // S_FALSE is a success code but no acceptance, hence the comparison with S_OK instead of
  // SUCCEEDED.
  return stream.CheckInputType(&mt) == S_OK;
}

std::string SubtypeName(const GUID& g) {
  if (IsEqualGUID(g, MEDIASUBTYPE_WAVE)) return "MEDIASUBTYPE_WAVE";
  if (IsEqualGUID(g, MEDIASUBTYPE_MPEG1System)) return "MEDIASUBTYPE_MPEG1System";
  if (IsEqualGUID(g, MEDIASUBTYPE_MPEG1Video)) return "MEDIASUBTYPE_MPEG1Video";
  if (IsEqualGUID(g, MEDIASUBTYPE_MPEG1VideoCD)) return "MEDIASUBTYPE_MPEG1VideoCD";
  if (IsEqualGUID(g, MEDIASUBTYPE_Avi)) return "MEDIASUBTYPE_Avi";
  if (IsEqualGUID(g, MEDIASUBTYPE_AIFF)) return "MEDIASUBTYPE_AIFF";
  if (IsEqualGUID(g, MEDIASUBTYPE_AU)) return "MEDIASUBTYPE_AU";
  // Caught here because GuidName would call it GUID_NULL, while the note speaks of subtypes.
  if (IsEqualGUID(g, GUID_NULL)) return "MEDIASUBTYPE_NULL";
  return GuidName(g);
}

}  // namespace

HRESULT LoadFileSource(const std::wstring& path, CComPtr<IBaseFilter>* pSource, SourceLabel* pLabel) {
  *pLabel = SourceLabel();
  CComPtr<IBaseFilter> source;
  HRESULT hr = Load(path, nullptr, &source);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> out;
  AM_MEDIA_TYPE* pmt = nullptr;
  // If no type can be had, the label stays GUID_NULL. That is not the filter's type either, so the
  // bytes are still probed as long as there is an output pin.
  if (SUCCEEDED(FindPin(source.Get(), PINDIR_OUTPUT, &out)) && SUCCEEDED(EnumeratedType(out.Get(), 0, &pmt)) &&
      pmt != nullptr) {
    pLabel->majortype = pmt->majortype;
    pLabel->subtype = pmt->subtype;
    // The enumerated type belongs to this function; both GUIDs are copied before it is freed.
    DeleteMediaType(pmt);
  }
  if (!IsFilterType(pLabel->majortype, pLabel->subtype) && out && BytesHoldMpegAudio(out.Get())) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG1Audio;
    CComPtr<IBaseFilter> relabelled;
    // A separate pointer takes the second source, so a failed reload still returns the first one,
    // with bRelabelled false.
    if (SUCCEEDED(Load(path, &mt, &relabelled))) {
      source = relabelled;
      pLabel->bRelabelled = true;
    }
  }
  *pSource = source;
  return S_OK;
}

// A WAVE label gives "the File Source (Async) labels it MEDIATYPE_Stream/MEDIASUBTYPE_WAVE; ...",
// with the last sentence added only after a second load.
std::string SourceLabelNote(const SourceLabel& label) {
  if (IsFilterType(label.majortype, label.subtype)) return std::string();
  const std::string given = "the File Source (Async) labels it " + GuidName(label.majortype) + "/" +
                            SubtypeName(label.subtype) +
                            "; the filter takes MEDIATYPE_Stream/MEDIASUBTYPE_MPEG1Audio";
  if (label.bRelabelled)
    return given + ". Its bytes hold MPEG audio: opened with IFileSourceFilter::Load naming that type";
  return given;
}

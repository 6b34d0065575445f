/*
 * Creates DirectShow filters and graphs through COM and looks up pins and media types on them.
 * CreateRuntimeFilter is the base for the DMO set-up, while AddParser and AddFileSource put
 * filters into a graph that already exists and fetch their pins with FindPin. Failures come back
 * as the first HRESULT that failed, with nothing undone, so an out pointer or the graph may
 * already hold a filter when a call fails.
 */
#include "tools/windows/graph/runtime_classes.h"

#include "tools/windows/graph/file_source_label.h"

#include <dmodshow.h>

// {C1F400A0-3F08-11d3-9F0B-006008039E37}
const CLSID kClsidSampleGrabber = {
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11d3-9F0B-006008039E37}
const CLSID kClsidNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// {94297043-BD82-4DFD-B0DE-8177739C6D20}
const CLSID kClsidDmoWrapper = {0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
// {BBEEA841-0A63-4F52-A7AB-A9B3A84ED38A}
const CLSID kClsidMp3DecoderDmo = {0xbbeea841, 0x0a63, 0x4f52, {0xa7, 0xab, 0xa9, 0xb3, 0xa8, 0x4e, 0xd3, 0x8a}};
// {57F2DB8B-E6BB-4513-9D43-DCD2A6593125}
const GUID kDmoCategoryAudioDecoder = {0x57f2db8b, 0xe6bb, 0x4513, {0x9d, 0x43, 0xdc, 0xd2, 0xa6, 0x59, 0x31, 0x25}};
// {38BE3000-DBF4-11D0-860E-00A024CFEF6D}
const CLSID kClsidMpegLayer3Decoder = {0x38be3000, 0xdbf4, 0x11d0, {0x86, 0x0e, 0x00, 0xa0, 0x24, 0xcf, 0xef, 0x6d}};

HRESULT CreateMp3DecoderDmo(CComPtr<IBaseFilter>* pFilter) {
  HRESULT hr = CreateRuntimeFilter(kClsidDmoWrapper, pFilter);
  if (FAILED(hr)) return hr;
  CComPtr<IDMOWrapperFilter> wrapper;
  if (FAILED(hr = pFilter->As(__uuidof(IDMOWrapperFilter), &wrapper))) return hr;
  // The wrapper hosts nothing until Init names the object and its category. If Init fails,
  // *pFilter still holds the bare wrapper, so callers must go by the HRESULT.
  return wrapper->Init(kClsidMp3DecoderDmo, kDmoCategoryAudioDecoder);
}

HRESULT CreateGraphWithoutClock(CComPtr<IGraphBuilder>* pGraph) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                pGraph->PutVoid());
  if (FAILED(hr)) return hr;
  // A graph left to itself picks a default clock when it runs; setting a null one through
  // IMediaFilter prevents that.
  CComPtr<IMediaFilter> graphFilter;
  if (FAILED(hr = pGraph->As(IID_IMediaFilter, &graphFilter))) return hr;
  // No clock: samples are rendered the moment they arrive.
  return graphFilter->SetSyncSource(nullptr);
}

HRESULT AddParser(IGraphBuilder* pGraph, IBaseFilter* pParser, CComPtr<IPin>* pIn, CComPtr<IPin>* pOut) {
  HRESULT hr = pGraph->AddFilter(pParser, L"Zarvent");
  if (FAILED(hr)) return hr;
  if (FAILED(hr = FindPin(pParser, PINDIR_INPUT, pIn))) return hr;
  return FindPin(pParser, PINDIR_OUTPUT, pOut);
}

HRESULT AddFileSource(IGraphBuilder* pGraph, const std::wstring& path, CComPtr<IBaseFilter>* pSource,
                      CComPtr<IPin>* pOut, SourceLabel* pLabel) {
  CComPtr<IBaseFilter> source;
  SourceLabel label;
  HRESULT hr = LoadFileSource(path, &source, &label);
  if (FAILED(hr)) return hr;
  // Handed over before the graph is touched, so the caller has the label even when adding the
  // source fails.
  if (pLabel != nullptr) *pLabel = label;
  if (FAILED(hr = pGraph->AddFilter(source.Get(), L"File Source"))) return hr;
  *pSource = source;
  return FindPin(source.Get(), PINDIR_OUTPUT, pOut);
}

HRESULT CreateRuntimeFilter(const CLSID& clsid, CComPtr<IBaseFilter>* pFilter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          pFilter->PutVoid());
}

HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, CComPtr<IPin>* pPin) {
  CComPtr<IEnumPins> pins;
  HRESULT hr = pFilter->EnumPins(pins.Put());
  if (FAILED(hr)) return hr;
  CComPtr<IPin> pin;
  // Next answers S_FALSE, a success code, at the end of the list, hence the comparison with S_OK.
  // A pin that cannot tell its direction is passed over, and *pPin is left alone when none
  // matches.
  while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) {
      *pPin = pin;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT EnumeratedType(IPin* pPin, int position, AM_MEDIA_TYPE** ppmt) {
  *ppmt = nullptr;
  CComPtr<IEnumMediaTypes> types;
  HRESULT hr = pPin->EnumMediaTypes(types.Put());
  if (FAILED(hr)) return hr;
  // Skip and Next both report running off the end as S_FALSE, which would pass for success, so it
  // becomes VFW_E_NOT_FOUND. With two types listed, position 2 ends that way whichever of the two
  // calls notices.
  if (position > 0 && (hr = types->Skip(ULONG(position))) != S_OK) return FAILED(hr) ? hr : VFW_E_NOT_FOUND;
  hr = types->Next(1, ppmt, nullptr);
  return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_NOT_FOUND);
}

void FreeMediaTypeFields(AM_MEDIA_TYPE* pmt) { FreeMediaType(*pmt); }

#include "tools/windows/graph/runtime_classes.h"

// {C1F400A0-3F08-11d3-9F0B-006008039E37}
const CLSID kClsidSampleGrabber = {
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11d3-9F0B-006008039E37}
const CLSID kClsidNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

HRESULT CreateRuntimeFilter(const CLSID& clsid, CComPtr<IBaseFilter>* pFilter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          pFilter->PutVoid());
}

HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, CComPtr<IPin>* pPin) {
  CComPtr<IEnumPins> pins;
  HRESULT hr = pFilter->EnumPins(pins.Put());
  if (FAILED(hr)) return hr;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) {
      *pPin = pin;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

void FreeMediaTypeFields(AM_MEDIA_TYPE* pmt) {
  if (pmt->cbFormat) CoTaskMemFree(pmt->pbFormat);
  pmt->cbFormat = 0;
  pmt->pbFormat = nullptr;
  if (pmt->pUnk) pmt->pUnk->Release();
  pmt->pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaTypeFields(pmt);
  CoTaskMemFree(pmt);
}

/*
 * Copies a filter graph into plain structs: each filter with its class, name and merit, and each
 * pin with its peer and connection type. Strings, GUIDs and format bytes are copied and the
 * interfaces released, so a listing can outlive the graph but does not follow later changes to it.
 * The two lookups then search such a listing, and the GUID helpers turn its identifiers into text.
 * Missing details leave empty fields and do not fail the listing.
 */
#include "tools/windows/graph/graph_listing.h"

#include <cstdio>

#include "baseclasses/com_ptr.h"
#include "baseclasses/task_mem.h"
#include "tools/windows/graph/runtime_classes.h"

namespace {

// DMOs are found by the mapper beside the registered filters, all with
// this merit: MERIT_NORMAL + 0x800.
const DWORD kDmoMerit = 0x00600800;

// The merit in the filter's registration: the second DWORD of its
// FilterData under the DirectShow filters category.
bool RegisteredMerit(const CLSID& clsid, DWORD* pMerit) {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  wchar_t text[40];
  if (StringFromGUID2(clsid, text, 40) == 0) return false;
  const std::wstring key =
      L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + std::wstring(text);
  // The first call has no buffer and asks for the size. Anything under 8 bytes is rejected,
  // because the merit occupies bytes 4 to 7.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < 8)
    return false;
  // The merit is put together with the low byte first: bytes 00 08 60 00 give 0x00600800. Building
  // it byte by byte needs no aligned read.
  std::vector<BYTE> data(size);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, data.data(),
                   &size) != ERROR_SUCCESS)
    return false;
  *pMerit = DWORD(data[4] | data[5] << 8 | data[6] << 16 | DWORD(data[7]) << 24);
  return true;
}

std::wstring FilterName(IBaseFilter* pFilter) {
  FILTER_INFO info = {};
  if (FAILED(pFilter->QueryFilterInfo(&info))) return std::wstring();
  // QueryFilterInfo hands over a reference to the graph. The temporary takes it and releases it at
  // the end of the statement; without this each call would leak one.
  CComPtr<IFilterGraph>().Attach(info.pGraph);  // not needed: dropped here
  return info.achName;
}

std::wstring PinId(IPin* pPin) {
  CTaskMem<WCHAR> id;
  if (FAILED(pPin->QueryId(id.Put())) || !id) return std::wstring();
  return std::wstring(id.Get());
}

ListedPin ListPin(IPin* pPin) {
  ListedPin p = {};
  p.id = PinId(pPin);
  PIN_INFO info = {};
  if (SUCCEEDED(pPin->QueryPinInfo(&info))) {
    p.name = info.achName;
    p.direction = info.dir;
    CComPtr<IBaseFilter>().Attach(info.pFilter);  // not needed: dropped here
  }
  CComPtr<IPin> peer;
  p.connected = SUCCEEDED(pPin->ConnectedTo(peer.Put())) && peer;
  // An unconnected pin returns here with its peer and type fields empty, so callers should look at
  // connected first.
  if (!p.connected) return p;
  p.peerPin = PinId(peer.Get());
  PIN_INFO peerInfo = {};
  // A pin may report no filter, as a sink pin standing alone does. The peer pin's id is then still
  // listed, but the filter's name stays empty.
  if (SUCCEEDED(peer->QueryPinInfo(&peerInfo)) && peerInfo.pFilter) {
    CComPtr<IBaseFilter> peerFilter;
    peerFilter.Attach(peerInfo.pFilter);
    p.peerFilter = FilterName(peerFilter.Get());
  }
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
    p.type.majortype = mt.majortype;
    p.type.subtype = mt.subtype;
    p.type.formattype = mt.formattype;
    // Copied before FreeMediaType releases the block. The vector's size then serves as the
    // format's length, 0 when there is no block.
    if (mt.pbFormat) p.type.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    FreeMediaType(mt);
  }
  return p;
}

}  // namespace

HRESULT ListGraph(IFilterGraph* pGraph, std::vector<ListedFilter>* pFilters) {
  // Cleared before anything can fail, so an error leaves an empty list and not an old one.
  // Pointers from the lookups into the earlier contents are invalid from here on.
  pFilters->clear();
  CComPtr<IEnumFilters> filters;
  HRESULT hr = pGraph->EnumFilters(filters.Put());
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
    ListedFilter f = {};
    f.name = FilterName(filter.Get());
    filter->GetClassID(&f.clsid);
    // Each wrapped DMO reports the wrapper's class, not its own, so looking up the registration by
    // that class would not give the DMO's merit.
    if (IsEqualGUID(f.clsid, kClsidDmoWrapper)) {
      f.hasMerit = true;
      f.merit = kDmoMerit;
    } else {
      // A failed lookup leaves merit at 0; hasMerit tells this apart from a registered merit of 0.
      f.hasMerit = RegisteredMerit(f.clsid, &f.merit);
    }
    CComPtr<IEnumPins> pins;
    if (SUCCEEDED(filter->EnumPins(pins.Put()))) {
      CComPtr<IPin> pin;
      while (pins->Next(1, pin.Put(), nullptr) == S_OK) f.pins.push_back(ListPin(pin.Get()));
    }
    pFilters->push_back(f);
  }
  return S_OK;
}

// The result points into the caller's vector and is valid until that changes or goes away. With
// two filters of one class, the first listed is returned.
const ListedFilter* FindListedFilter(const std::vector<ListedFilter>& filters, const CLSID& clsid) {
  for (const ListedFilter& f : filters)
    if (IsEqualGUID(f.clsid, clsid)) return &f;
  return nullptr;
}

// Returns the first connected output in pin order, so a filter with several shows just one; null
// when none is connected.
const ListedPin* ConnectedOutput(const ListedFilter& filter) {
  for (const ListedPin& p : filter.pins)
    if (p.direction == PINDIR_OUTPUT && p.connected) return &p;
  return nullptr;
}

std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return text;
}

std::string GuidName(const GUID& g) {
  // {XXXXXXXX-0000-0010-8000-00AA00389B71}: a wave format tag as subtype.
  static const GUID kWaveSubtype = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  if (IsEqualGUID(g, MEDIATYPE_Audio)) return "MEDIATYPE_Audio";
  if (IsEqualGUID(g, MEDIATYPE_Stream)) return "MEDIATYPE_Stream";
  if (IsEqualGUID(g, MEDIASUBTYPE_MPEG1Audio)) return "MEDIASUBTYPE_MPEG1Audio";
  if (IsEqualGUID(g, FORMAT_WaveFormatEx)) return "FORMAT_WaveFormatEx";
  if (IsEqualGUID(g, GUID_NULL)) return "GUID_NULL";
  // Data1 holds the tag and is left out of the comparison, but must fit in 16 bits. 0x00000055
  // gives the MP3 name; a tag without a name here, such as 0x2000, falls through to the braces
  // form.
  if (g.Data2 == kWaveSubtype.Data2 && g.Data3 == kWaveSubtype.Data3 &&
      memcmp(g.Data4, kWaveSubtype.Data4, 8) == 0 && g.Data1 <= 0xFFFF) {
    if (g.Data1 == WAVE_FORMAT_PCM) return "MEDIASUBTYPE_PCM";
    if (g.Data1 == WAVE_FORMAT_MPEGLAYER3) return "MEDIASUBTYPE_MP3 (WAVE_FORMAT_MPEGLAYER3)";
  }
  return GuidText(g);
}

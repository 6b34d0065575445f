// What a filter graph holds, read through the graph's own interfaces: each
// filter with its name, class identifier and merit, each pin with its
// direction, what it is connected to and the media type of the connection.
// The windows tool prints it; the intelligent-connect tests check it.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

struct ListedType {
  GUID majortype;
  GUID subtype;
  GUID formattype;
  std::vector<BYTE> format;
};

struct ListedPin {
  std::wstring id;
  std::wstring name;
  PIN_DIRECTION direction;
  bool connected;
  std::wstring peerFilter;  // name of the filter at the other end
  std::wstring peerPin;     // identifier of the pin at the other end
  ListedType type;          // of the connection
};

struct ListedFilter {
  std::wstring name;
  CLSID clsid;
  // The merit the filter mapper ranks it by: its registration's, or for the
  // DMO Wrapper the merit the mapper gives every DMO.
  bool hasMerit;
  DWORD merit;
  std::vector<ListedPin> pins;
};

HRESULT ListGraph(IFilterGraph* pGraph, std::vector<ListedFilter>* pFilters);

// The first filter of this class, or NULL.
const ListedFilter* FindListedFilter(const std::vector<ListedFilter>& filters, const CLSID& clsid);
// The first connected output pin of the filter, or NULL.
const ListedPin* ConnectedOutput(const ListedFilter& filter);

std::string GuidText(const GUID& guid);
// The runtime's name for the common identifiers (MEDIATYPE_Audio, ...), or
// the identifier itself as text.
std::string GuidName(const GUID& guid);

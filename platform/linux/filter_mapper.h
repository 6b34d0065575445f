// The filter mapper class (CLSID_FilterMapper2) of the native build. It keeps
// what RegisterFilter is given in memory, process-wide, so that a test sees
// what a dlopen'ed module registered. Native-only inspection and fault
// injection for tests follow.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/interfaces.h"

// A NULL class identifier pointer in the registration is kept as GUID_NULL,
// a NULL string as an empty one.
struct NativeRegisteredMediaType {
  CLSID clsMajorType;
  CLSID clsMinorType;
};

struct NativeRegisteredPin {
  std::wstring strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  CLSID clsConnectsToFilter;
  std::wstring strConnectsToPin;
  std::vector<NativeRegisteredMediaType> vMediaTypes;
};

struct NativeRegisteredFilter {
  CLSID clsFilter;
  CLSID clsCategory;         // CLSID_LegacyAmFilterCategory when none was given
  std::wstring strInstance;  // the filter's class identifier as text when none was given
  std::wstring strName;
  DWORD dwMerit;
  std::vector<NativeRegisteredPin> vPins;
};

struct NativeMapperCalls {
  LONG cRegisterFilter;
  LONG cUnregisterFilter;
};

extern "C" {
// The creator registered for CLSID_FilterMapper2; no aggregation.
HRESULT NativeCreateFilterMapper(IUnknown* pUnkOuter, REFIID riid, void** ppv);
}

extern const GUID CLSID_LegacyAmFilterCategory;

// Native-only, for tests.
bool NativeMapperFindFilter(REFCLSID clsFilter, NativeRegisteredFilter* pFilter);
size_t NativeMapperFilterCount();
NativeMapperCalls NativeMapperCallCounts();
LONG NativeMapperLiveCount();  // mapper objects alive
// Forget every registration, reset the call counts and clear the faults.
void NativeMapperClear();
// Faults stay until changed or cleared; S_OK turns one off. While set,
// creating the mapper answers hr, and RegisterFilter / UnregisterFilter answer
// hr without touching the registrations (the call is still counted).
void NativeMapperFailCreate(HRESULT hr);
void NativeMapperFailRegister(HRESULT hr);
void NativeMapperFailUnregister(HRESULT hr);

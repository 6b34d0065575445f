// What the fixture module and its tests share.
#pragma once

#include "platform/platform.h"

// {5C1B7E52-0D3A-4F8E-9B21-6A0C4D7E9F10}
inline const CLSID CLSID_FixtureObject = {
    0x5c1b7e52, 0x0d3a, 0x4f8e, {0x9b, 0x21, 0x6a, 0x0c, 0x4d, 0x7e, 0x9f, 0x10}};
// {5C1B7E52-0D3A-4F8E-9B21-6A0C4D7E9F11}
inline const CLSID CLSID_FixtureHelper = {
    0x5c1b7e52, 0x0d3a, 0x4f8e, {0x9b, 0x21, 0x6a, 0x0c, 0x4d, 0x7e, 0x9f, 0x11}};

// What the creation function does next: make an object (result code left
// alone), set the result code and make nothing, or set it and make an
// object anyway.
enum FixtureCreation {
  FIXTURE_CREATE_OBJECT,
  FIXTURE_CREATE_NOTHING,
  FIXTURE_CREATE_OBJECT_AND_CODE,
};

struct FixtureInitCall {
  BOOL bLoading;
  CLSID clsid;
};

typedef HRESULT (*PFN_FixtureSetCreation)(FixtureCreation creation, HRESULT hr);
typedef HRESULT (*PFN_FixtureCreationReport)(IUnknown** ppLastOuter, LONG* pcCreated,
                                             LONG* pcDestroyed);
typedef HRESULT (*PFN_FixtureEntryPoint)(HINSTANCE hInstance, DWORD dwReason,
                                         HINSTANCE* phRecorded);
typedef HRESULT (*PFN_FixtureInitCalls)(FixtureInitCall* pCalls, LONG cMax, LONG* pcCalls);

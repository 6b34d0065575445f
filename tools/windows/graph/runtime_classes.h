// The runtime's own filters that the graphs here are built from, created by
// class identifier. The qedit identifiers are declared here because the
// SDK headers of mingw-w64 declare the interfaces but not the classes.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include "platform/base/com_ptr.h"

extern const CLSID kClsidSampleGrabber;
extern const CLSID kClsidNullRenderer;

HRESULT CreateRuntimeFilter(const CLSID& clsid, CComPtr<IBaseFilter>* pFilter);

// The first pin of the filter with this direction.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, CComPtr<IPin>* pPin);

// Frees what a media type points to, then the type itself (task memory).
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
void FreeMediaTypeFields(AM_MEDIA_TYPE* pmt);

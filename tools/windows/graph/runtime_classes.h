// The runtime's own filters that the graphs here are built from, created by
// class identifier. The qedit identifiers are declared here because the
// SDK headers of mingw-w64 declare the interfaces but not the classes.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include "baseclasses/media_type.h"
#include "baseclasses/com_ptr.h"

extern const CLSID kClsidSampleGrabber;
extern const CLSID kClsidNullRenderer;

HRESULT CreateRuntimeFilter(const CLSID& clsid, CComPtr<IBaseFilter>* pFilter);

// The first pin of the filter with this direction.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, CComPtr<IPin>* pPin);

// The type an output pin enumerates at this position (0 the first), with
// its format block; the caller deletes it (DeleteMediaType).
HRESULT EnumeratedType(IPin* pPin, int position, AM_MEDIA_TYPE** ppmt);

// The DMO Wrapper, the host of the runtime's MP3 Decoder DMO.
extern const CLSID kClsidDmoWrapper;

// A Filter Graph Manager without a reference clock, so that its graphs run
// as fast as the filters allow.
HRESULT CreateGraphWithoutClock(CComPtr<IGraphBuilder>* pGraph);
// The parser added to the graph as "Zarvent", and its two pins.
HRESULT AddParser(IGraphBuilder* pGraph, IBaseFilter* pParser, CComPtr<IPin>* pIn, CComPtr<IPin>* pOut);

// A File Source (Async) for the file, added to the graph, and its output pin;
// loaded naming the filter's type where the File Source labels an MP3 file
// otherwise (file_source_label.h), which *pLabel tells when given.
struct SourceLabel;
HRESULT AddFileSource(IGraphBuilder* pGraph, const std::wstring& path, CComPtr<IBaseFilter>* pSource,
                      CComPtr<IPin>* pOut, SourceLabel* pLabel = nullptr);

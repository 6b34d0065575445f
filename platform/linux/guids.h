// Identifiers of the COM and DirectShow interfaces, classes and media types
// the code uses, with their real values.
#pragma once

#include "platform/linux/types.h"

// Declares each identifier as an external constant, so the sources that include this header share
// one object per GUID and depend on its definition at link time; code compares them by value, as
// the allocator's Find methods do with riid.
extern const GUID IID_IUnknown;
extern const GUID IID_IClassFactory;
extern const GUID IID_IPersist;
extern const GUID IID_IMediaFilter;
extern const GUID IID_IBaseFilter;
extern const GUID IID_IPin;
extern const GUID IID_IEnumPins;
extern const GUID IID_IEnumMediaTypes;
extern const GUID IID_IReferenceClock;
extern const GUID IID_IFilterGraph;
extern const GUID IID_IMediaSample;
extern const GUID IID_IMemAllocator;
extern const GUID IID_IMemInputPin;
extern const GUID IID_IAsyncReader;
extern const GUID IID_IMediaEventSink;
extern const GUID IID_IQualityControl;
extern const GUID IID_IMediaSeeking;
extern const GUID IID_IMediaPosition;
extern const GUID IID_IAMovieSetup;
extern const GUID IID_IFilterMapper2;
extern const GUID CLSID_MemoryAllocator;
extern const GUID CLSID_FilterMapper2;
extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_MPEG1Audio;
extern const GUID FORMAT_WaveFormatEx;
// Positions in this format count units of 100 nanoseconds, so one second is 10,000,000.
extern const GUID TIME_FORMAT_MEDIA_TIME;
extern const GUID TIME_FORMAT_NONE;
extern const GUID GUID_NULL;

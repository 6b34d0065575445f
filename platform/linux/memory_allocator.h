// The memory allocator class (CLSID_MemoryAllocator) of the native build:
// IMemAllocator over heap buffers, handing out IMediaSample objects.
//
// What a sample looks like when GetBuffer hands it out: no times, no media
// times, sync point, preroll and discontinuity clear, no media type, and the
// actual data length equal to the buffer size (as on Windows, so code that
// forgets SetActualDataLength behaves the same on both targets). The data
// pointer, not the prefix before it, is aligned to cbAlign.
#pragma once

#include "platform/linux/interfaces.h"

extern "C" {
// The creator registered for CLSID_MemoryAllocator; no aggregation.
HRESULT NativeCreateMemoryAllocator(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// Native-only test hooks, process-wide: allocator objects alive, samples
// handed out and not yet returned, threads blocked in GetBuffer, and bytes of
// buffer memory held.
LONG NativeAllocatorLiveCount();
LONG NativeAllocatorOutstandingSamples();
LONG NativeAllocatorWaitingThreads();
LONGLONG NativeAllocatorBufferBytes();
}

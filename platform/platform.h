// The one place that chooses the target. On windows the SDK that mingw-w64
// ships declares COM and DirectShow; on native our own declarations stand in
// for it with the same names, values and signatures.
#pragma once

#ifdef _WIN32
// Sample times are sums of doubles; x87 arithmetic rounds its 80-bit
// intermediates otherwise than SSE2 does and moves times by a 100-ns unit,
// so an x86 build must compute doubles in SSE2 as x64 does (the x86
// toolchain file asks for it).
#if defined(__i386__) && defined(__GNUC__) && !defined(__SSE2_MATH__)
#error "build x86 with -msse2 -mfpmath=sse (cmake/mingw-w64-i686.cmake)"
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <mmreg.h>
#include <oleauto.h>
#include <qnetwork.h>  // IAMMediaContent
// A module's .def file exports its COM entry points under their plain names.
#define MODULE_EXPORT_API STDAPI
#else
#include "platform/linux/automation.h"
#include "platform/linux/com.h"
#include "platform/linux/errors.h"
#include "platform/linux/guids.h"
#include "platform/linux/interfaces.h"
#include "platform/linux/library.h"
#include "platform/linux/registry.h"
#include "platform/linux/types.h"
#include "platform/linux/wave_format.h"
// A module is built with hidden visibility; its COM entry points alone are
// made visible.
#define MODULE_EXPORT_API extern "C" __attribute__((visibility("default"))) HRESULT STDMETHODCALLTYPE
#endif

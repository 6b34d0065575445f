// How a filter module marks the COM exports it serves. On windows the
// module's .def file exports them under their plain names; on native the
// module is built with hidden visibility and these alone are made visible.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#define MODULE_EXPORT_API STDAPI
#else
#define MODULE_EXPORT_API extern "C" __attribute__((visibility("default"))) HRESULT STDMETHODCALLTYPE
#endif

// The module entry point the system calls on load and unload (on native
// nothing calls it).
#define MODULE_ENTRY_POINT extern "C" BOOL WINAPI

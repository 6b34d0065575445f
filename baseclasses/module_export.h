// How a filter module declares its entry points: MODULE_EXPORT_API (from
// platform/platform.h) for the COM exports, MODULE_ENTRY_POINT for the
// function the system calls on load and unload (on native nothing calls it).
#pragma once

#include "platform/platform.h"

#define MODULE_ENTRY_POINT extern "C" BOOL WINAPI

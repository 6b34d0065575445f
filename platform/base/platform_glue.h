// The few services of the base classes that differ between the targets;
// platform/windows and platform/linux implement them.
#pragma once

#include "platform/platform.h"

// Called on a worker thread when it starts and before it ends: on windows
// the thread joins the multithreaded COM apartment.
void PlatformEnterWorkerThread();
void PlatformLeaveWorkerThread();

// Called when the module that holds the base classes is loaded: on windows
// it declines the thread attach and detach notifications it has no use for.
void PlatformModuleAttached(HINSTANCE hInstance);

// The full path of the module that holds the base classes (the filter module
// when they are linked into it), with its terminator; a failure sets the last
// error and returns 0, as GetModuleFileName does.
DWORD PlatformGetModulePath(WCHAR* pPath, DWORD cchPath);

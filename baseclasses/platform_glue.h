// The few services of the base classes that differ between the targets;
// platform/windows and platform/linux implement them.
#pragma once

#include "platform/platform.h"

// Called on a worker thread when it starts and before it ends: on windows
// the thread joins the multithreaded COM apartment.
void PlatformEnterWorkerThread();
void PlatformLeaveWorkerThread();

// On the creating thread, before a worker thread starts: a counted load of
// the module that holds the base classes, which keeps its code loaded while
// the thread may still run it. A thread that destroys its own owner (the
// last Release made inside a call it made) runs the owner's last
// instructions after the module's object count reached zero, when a host
// may free the module. NULL where nothing can unload (the base classes
// linked into a program).
HMODULE PlatformHoldModule();
// Gives back a load of PlatformHoldModule that no thread came to use.
void PlatformReleaseModule(HMODULE hModule);
// The worker thread's very last act in module code: it gives back the load
// of PlatformHoldModule. A thread that a client joins gives it back at once
// (the joining client runs module code, so the module stays); one that
// nobody joins may be the module's last user: on windows it ends the thread
// here (FreeLibraryAndExitThread) and does not return, on native the load
// goes once the thread has ended.
void PlatformEndWorkerThread(HMODULE hModule, bool bJoined);

// Called when the module that holds the base classes is loaded: on windows
// it declines the thread attach and detach notifications it has no use for.
void PlatformModuleAttached(HINSTANCE hInstance);

// The full path of the module that holds the base classes (the filter module
// when they are linked into it), with its terminator; a failure sets the last
// error and returns 0, as GetModuleFileName does.
DWORD PlatformGetModulePath(WCHAR* pPath, DWORD cchPath);

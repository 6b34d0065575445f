// Modules for the native build: a host loads a filter module through COM's
// library calls and COM frees the ones that say they can unload, as ole32
// does; a module's own worker thread holds the module loaded until it has
// ended. Modules are shared objects, loaded with dlopen.
#pragma once

#include "platform/linux/types.h"

extern "C" {
// Loads the module at lpszLibName (a counted load); with bAutoFree,
// CoFreeUnusedLibraries frees it once its DllCanUnloadNow gives S_OK. NULL
// when it cannot be loaded.
HINSTANCE CoLoadLibrary(LPOLESTR lpszLibName, BOOL bAutoFree);
// Frees each module loaded with bAutoFree whose DllCanUnloadNow gives S_OK
// (each such load once).
void CoFreeUnusedLibraries();
// Gives back one counted load; FALSE for a NULL handle.
BOOL FreeLibrary(HMODULE hModule);
}

// Native-only stand-ins for what a module's thread does on windows with
// GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) and
// FreeLibraryAndExitThread.
extern "C" {
// A counted load of the loaded module that holds pAddress; NULL when that
// is the program itself, which never unloads, or nothing loaded.
HMODULE NativeHoldModuleOf(const void* pAddress);
// Gives back hModule once the calling thread has ended: after its start
// routine returned and every instruction it ran in a module, in the system
// library's own exit path. NULL: nothing.
void NativeFreeLibraryWhenThreadEnds(HMODULE hModule);
}

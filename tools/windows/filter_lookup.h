// Where zarvent.exe gets the filter from: zarvent.ax beside the program,
// loaded from its file, or else the class registered with COM.
#pragma once

#include <string>

#include "tests/windows/graph/harness/filter_module.h"

// The filter, or a failure code with a message on stderr.
HRESULT CreateZarventFilter(FilterModule* pModule, ComPtr<IBaseFilter>* pFilter);
// What a command does first: the file must exist, and the filter be had.
// kExitAccepted, or kExitUsage with a message on stderr.
int OpenFileAndFilter(const std::string& file, FilterModule* pModule, ComPtr<IBaseFilter>* pFilter);

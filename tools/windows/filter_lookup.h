// Where zarvent.exe gets the filter from: zarvent.ax beside the program,
// loaded from its file, or else the class registered with COM.
#pragma once

#include <string>

#include "tools/windows/graph/filter_module.h"

// The filter, or a failure code with why in *pError: a module beside the
// program that fails, a registration whose module is gone (stale), a
// registered module that fails, or no registration at all.
HRESULT CreateZarventFilter(FilterModule* pModule, CComPtr<IBaseFilter>* pFilter, std::string* pError);

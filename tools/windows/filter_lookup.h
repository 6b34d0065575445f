// Where zarvent.exe gets the filter from: zarvent.ax beside the program,
// loaded from its file, or else the class registered with COM.
#pragma once

#include "tools/windows/graph/filter_module.h"

// The filter, or a failure code with a message on stderr.
HRESULT CreateZarventFilter(FilterModule* pModule, CComPtr<IBaseFilter>* pFilter);

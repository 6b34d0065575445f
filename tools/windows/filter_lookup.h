// Where zarvent.exe gets the filter from: zarvent.ax beside the program,
// loaded from its file, or else the class registered with COM.
#pragma once

#include <string>

#include "tools/windows/graph/filter_module.h"

// The filter, or a failure code with why in *pError: a module beside the
// program that fails, a registration whose module is gone (stale), a
// registered module that fails, or no registration at all.
HRESULT CreateZarventFilter(FilterModule* pModule, CComPtr<IBaseFilter>* pFilter, std::string* pError);
// A command's first steps on a file, each kExitAccepted or the status to
// exit with, the error reported for the file (as JSON under json): the
// file must exist and be no directory; the filter must be had.
int CheckInputFile(const std::string& file, bool json);
int OpenFilter(const std::string& file, bool json, FilterModule* pModule, CComPtr<IBaseFilter>* pFilter);

// HRESULTs as people read them: the code and, when it is a known one, its
// name ("0x80070005 E_ACCESSDENIED").
#pragma once

#include <string>

#include "platform/platform.h"

// The name of a known code, or NULL.
const char* HresultName(HRESULT hr);
// "0x%08X NAME", or the code alone.
std::string HresultText(HRESULT hr);

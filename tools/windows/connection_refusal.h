// Why the filter refused a source: the probe's own report, read through the
// source's reader, or the connection's failure code.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>

std::string ConnectionRefusal(IAsyncReader* pReader, HRESULT hrConnect);

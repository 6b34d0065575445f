// Why the filter refused a source: the probe's own report, read through the
// source's reader, or the connection's failure code.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>

// *pRefused: the probe refused the stream (else the connection failed for
// another reason, which the text names).
std::string ConnectionRefusal(IAsyncReader* pReader, HRESULT hrConnect, bool* pRefused);

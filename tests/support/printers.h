// How GoogleTest shows the project's own types when a check fails or a
// parameterised case is named: a GUID as its registry text and, for the
// ones the filter deals in, its name; a media type by its GUIDs and format
// bytes; an index entry by its fields. Without these, GoogleTest prints
// them as raw bytes. Every native test file gets this header (forced
// include, tests/CMakeLists.txt); the windows tests have it in their
// precompiled headers.
//
// HRESULT has no printer here: it is a LONG, and a printer for it would
// print every LONG as a code. HresultText (tools/hresult_name.h) names one.
#pragma once

#include <ostream>

#include "platform/platform.h"

struct FrameIndexEntry;
class CMediaType;

void PrintTo(const GUID& guid, std::ostream* os);
void PrintTo(const AM_MEDIA_TYPE& mt, std::ostream* os);
// GoogleTest's own template would be a better match for a derived type.
void PrintTo(const CMediaType& mt, std::ostream* os);
// Defined with the parser's tests' support (zarvent_test_support).
void PrintTo(const FrameIndexEntry& entry, std::ostream* os);

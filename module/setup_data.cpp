#include "module/setup_data.h"

#include "module/class_id.h"
#include "parser/media_format.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_ZarventMpegLayer3}};

// Input first, then output; unnamed, so the mapper shows no pin names.
const AMOVIESETUP_PIN kPins[] = {
    {nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kInputTypes},
    {nullptr, FALSE, TRUE, TRUE, TRUE, nullptr, nullptr, 1, kOutputTypes},
};

}  // namespace

// One above MERIT_NORMAL, so that graph building prefers this parser for
// MPEG audio byte streams.
const AMOVIESETUP_FILTER g_FilterSetup = {&CLSID_Zarvent, L"Zarvent", 0x00600001, 2, kPins};

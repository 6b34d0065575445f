/*
 * Writes GUIDs and media types as readable text for GoogleTest, which picks a PrintTo overload by
 * argument type. A GUID is printed in registry form and then looked up in kNames; a media type
 * sends its three GUIDs through that same function and adds its format block in hex.
 */
#include "tests/support/printers.h"

#include <cstdio>

#include "baseclasses/media_type.h"

namespace {

struct NamedGuid {
  const GUID* pGuid;
  const char* name;
};

// {00000055-0000-0010-8000-00AA00389B71}: the wave-format subtype of
// WAVE_FORMAT_MPEGLAYER3, spelt out so that this file needs no parser.
const GUID kSubtypeMpegLayer3 = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const NamedGuid kNames[] = {
    {&GUID_NULL, "GUID_NULL"},
    {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
    {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
    {&MEDIASUBTYPE_MPEG1Audio, "MEDIASUBTYPE_MPEG1Audio"},
    {&kSubtypeMpegLayer3, "WAVE_FORMAT_MPEGLAYER3 subtype"},
    {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
    {&TIME_FORMAT_MEDIA_TIME, "TIME_FORMAT_MEDIA_TIME"},
    {&TIME_FORMAT_NONE, "TIME_FORMAT_NONE"},
};

}  // namespace

void PrintTo(const GUID& guid, std::ostream* os) {
  // The text takes 38 characters and a terminating zero.
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                (unsigned long)guid.Data1, unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                guid.Data4[7]);
  *os << text;
  // A GUID that is not in the table shows its registry text alone.
  for (const NamedGuid& n : kNames)
    if (*n.pGuid == guid) *os << " " << n.name;
}

void PrintTo(const AM_MEDIA_TYPE& mt, std::ostream* os) {
  *os << "{major ";
  PrintTo(mt.majortype, os);
  *os << ", sub ";
  PrintTo(mt.subtype, os);
  *os << ", format ";
  PrintTo(mt.formattype, os);
  *os << ", " << mt.cbFormat << " format bytes";
  // The byte count is printed even when there is no block to dump.
  if (mt.pbFormat != nullptr && mt.cbFormat != 0) {
    *os << ":";
    char byte[4];
    for (ULONG i = 0; i < mt.cbFormat; ++i) {
      std::snprintf(byte, sizeof byte, " %02X", unsigned(mt.pbFormat[i]));
      *os << byte;
    }
  }
  *os << "}";
}

// Without the cast the call would choose this same overload and never end.
void PrintTo(const CMediaType& mt, std::ostream* os) { PrintTo(static_cast<const AM_MEDIA_TYPE&>(mt), os); }

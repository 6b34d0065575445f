// The declarations of declarations.def as NAME=value lines, formatted the
// same way on both targets so that their output can be compared line by line.
#pragma once

#include "platform/platform.h"
#ifdef _WIN32
#include <control.h>  // IID_IMediaPosition
#else
#include "platform/linux/filter_mapper.h"
#endif

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct Declaration {
  std::string name;
  std::string value;
};

inline std::string FormatGuid(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// Codes are shown as their 32-bit pattern, as HRESULTs are usually written.
inline std::string FormatCode(long long code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

inline std::string FormatSize(size_t size) { return std::to_string(size); }

inline std::vector<Declaration> AllDeclarations() {
  return {
#define DECLARED_GUID(name) {#name, FormatGuid(name)},
#define DECLARED_CODE(name) {#name, FormatCode(static_cast<long long>(name))},
#define DECLARED_SIZE(type) {"sizeof(" #type ")", FormatSize(sizeof(type))},
#define DECLARED_OFFSET(type, field) {"offsetof(" #type ", " #field ")", FormatSize(offsetof(type, field))},
#include "tests/platform/declarations/declarations.def"
#undef DECLARED_GUID
#undef DECLARED_CODE
#undef DECLARED_SIZE
#undef DECLARED_OFFSET
  };
}

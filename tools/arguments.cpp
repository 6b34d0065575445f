#include "tools/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Fail(bool takesCapacity, const char* fmt, const char* arg) {
  std::fprintf(stderr, "zarvent play: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\nusage: zarvent play FILE [--json] [--seek T]%s\n",
               takesCapacity ? " [--capacity N] [--out FILE]" : " [--out FILE | --decode OUT.wav]");
  return false;
}

bool ParseCapacity(const char* text, LONG* pOut) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*text == 0 || *end != 0 || errno == ERANGE || v < 1 || v > 0x7FFFFFFF) return false;
  *pOut = LONG(v);
  return true;
}

// 100-ns units as an integer, or seconds with the suffix s ("12.5s").
bool ParseTime(const char* text, REFERENCE_TIME* pOut) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  char* end = nullptr;
  errno = 0;
  if (text[n - 1] == 's') {
    const std::string number(text, n - 1);
    const double seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != 0 || errno == ERANGE) return false;
    const double units = seconds * 10000000.0;
    // Past the 64-bit range a conversion would be undefined: refuse it.
    if (!std::isfinite(units) || units >= 9223372036854775808.0 || units < -9223372036854775808.0)
      return false;
    *pOut = REFERENCE_TIME(units);
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (*end != 0 || errno == ERANGE) return false;
  *pOut = v;
  return true;
}

}  // namespace

bool ParsePlayArguments(int argc, char** argv, bool takesCapacity, PlayArguments* p) {
  bool haveFile = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool takesValue =
        std::strcmp(a, "--seek") == 0 || std::strcmp(a, "--capacity") == 0 || std::strcmp(a, "--out") == 0 ||
                            std::strcmp(a, "--decode") == 0;
    if (takesValue && i + 1 >= argc) return Fail(takesCapacity, "%s needs a value", a);
    if (std::strcmp(a, "--json") == 0) {
      p->json = true;
    } else if (std::strcmp(a, "--seek") == 0) {
      if (!ParseTime(argv[++i], &p->rtSeek))
        return Fail(takesCapacity, "--seek takes 100-ns units or seconds such as 12.5s, not '%s'", argv[i]);
      p->seek = true;
    } else if (std::strcmp(a, "--capacity") == 0) {
      // The runtime's File Source grants the buffers the filter asks for.
      if (!takesCapacity)
        return Fail(takesCapacity, "%s is native only: the runtime's File Source sizes the buffers", a);
      if (!ParseCapacity(argv[++i], &p->capacity))
        return Fail(takesCapacity, "--capacity takes a buffer size in bytes from 1 to 2147483647, not '%s'",
                    argv[i]);
    } else if (std::strcmp(a, "--out") == 0) {
      p->out = argv[++i];
    } else if (std::strcmp(a, "--decode") == 0) {
      if (takesCapacity) return Fail(takesCapacity, "%s is windows only: the native target has no decoder", a);
      p->decode = argv[++i];
    } else if (a[0] == '-' && a[1] == '-') {
      return Fail(takesCapacity, "unknown option '%s'", a);
    } else if (!haveFile) {
      p->file = a;
      haveFile = true;
    } else {
      return Fail(takesCapacity, "one FILE only ('%s' is extra)", a);
    }
  }
  if (!haveFile) return Fail(takesCapacity, "%s", "no FILE given");
  // The decoded graph delivers PCM, not the frames --out writes.
  if (!p->out.empty() && !p->decode.empty()) return Fail(takesCapacity, "%s", "--out and --decode exclude each other");
  return true;
}

// What the Wine benchmarks time with and how they say a step failed.
#pragma once

#include <windows.h>

#include <cstdio>

namespace bench {

inline LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

inline double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Prints "PROGRAM: WHAT (0xHRESULT)" on stderr; 1, the benchmark's exit status.
inline int Fail(const char* program, const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s: %s (0x%08lX)\n", program, what, (unsigned long)hr);
  return 1;
}

}  // namespace bench

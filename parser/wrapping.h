// 64-bit arithmetic that wraps in two's complement instead of overflowing.
// Positions and times come from the source and from callers; a hostile value
// must give a wrong number, never undefined behaviour.
#pragma once

#include <cstdint>

inline int64_t WrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// seconds x 10,000,000 truncated toward zero; saturates where the product
// leaves the 64-bit range (a double-to-integer conversion out of range is
// undefined) and gives 0 for NaN.
inline int64_t SecondsToReferenceTime(double seconds) {
  const double units = seconds * 10000000.0;
  // One test for the range (false for NaN too): the index scan converts
  // every frame's end time.
  if (units > -9223372036854775808.0 && units < 9223372036854775807.0) return int64_t(units);
  if (!(units == units)) return 0;
  return units > 0 ? INT64_MAX : INT64_MIN;
}

// The other way: 100-ns units as seconds, for reports.
inline double ReferenceTimeToSeconds(int64_t rt) { return double(rt) / 10000000.0; }

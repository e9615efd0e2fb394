// How a parameter's float becomes an integer: truncation toward zero to 64
// bits, then the low 32 bits. NaN, the infinities and magnitudes of 2^63 or
// more give 0.
#pragma once

#include <cstdint>

namespace velt {

inline int32_t IntegerValue(float value) {
  const double v = value;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(v > -kTwo63 && v < kTwo63)) return 0;  // false for NaN as well
  const auto wide = static_cast<uint64_t>(static_cast<int64_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(wide));
}

// The integer value of a parameter's first float.
inline int32_t IntegerValueOf(const float* param) { return IntegerValue(param[0]); }

}  // namespace velt

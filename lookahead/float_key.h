// Order-preserving integer keys of floats, for sorting prices as integers:
// the keys of two numbers compare as the numbers do, and zeros of both signs
// share one key. Not for a NaN.
#pragma once

#include <cstdint>
#include <cstring>

namespace velt {

inline uint32_t OrderedKeyOf(float v) {
  if (v == 0.0f) return 0x80000000u;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// The number of a key (+0 for the zeros' key).
inline float ValueOfOrderedKey(uint32_t k) {
  const uint32_t bits = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace velt

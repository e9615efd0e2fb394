// Order-preserving integer keys of floats, for sorting prices as integers:
// the keys of two numbers compare as the numbers do, and zeros of both signs
// share one key. Not for a NaN.
#pragma once

#include <cstdint>
#include <cstring>

namespace velt {

inline constexpr uint32_t kLowestKey = 0x007fffffu;   // -infinity
inline constexpr uint32_t kHighestKey = 0xff800000u;  // +infinity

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

// The first key from kLowestKey to kHighestKey whose number makes `holds`
// true (kHighestKey + 1 for none), for a `holds` that is false and then true
// as the number grows: where an exact test of a double difference decides
// (a rounded difference is monotone), so the test itself finds where it
// changes. The key of `guess` is usually within a step of that place: where
// the test changes between two keys below and two above it, the three
// tests between decide, all made (no branch on their outcome); else a
// bisection of all keys.
template <typename Holds>
inline uint32_t FirstKeyWhere(double guess, Holds holds) {
  auto at = [&](uint32_t k) { return holds(ValueOfOrderedKey(k)); };
  if (guess == guess) {
    uint32_t k = OrderedKeyOf(static_cast<float>(guess));
    k = k < kLowestKey + 2 ? kLowestKey + 2 : k > kHighestKey - 2 ? kHighestKey - 2 : k;
    if (!at(k - 2) && at(k + 2)) return k - 1 + !at(k - 1) + !at(k) + !at(k + 1);
  }
  uint32_t lo = kLowestKey, hi = kHighestKey + 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (at(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace velt

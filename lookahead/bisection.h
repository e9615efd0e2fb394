// Searches of sorted arrays shared by the fast paths that sort a series.
#pragma once

#include <cstdint>

namespace velt {

// The first place in [0, m) whose key is not below k, or m: a bisection
// without branches on the keys (each step's place is chosen by a
// conditional move, not jumped to: a multiply by the comparison would put
// its latency on the chain of steps), so that it costs the same whatever the
// keys.
inline uint32_t FirstNotBelow(const uint32_t* keys, uint32_t m, uint32_t k) {
  uint32_t base = 0;
  uint32_t len = m;
  while (len > 1) {
    const uint32_t half = len / 2;
    base = keys[base + half - 1] < k ? base + half : base;
    len -= half;
  }
  return base + static_cast<uint32_t>(len == 1 && keys[base] < k);
}

// The first place in [0, m) where `holds` is true, or m, for a `holds` that
// is false and then true along the places.
template <typename Holds>
inline int32_t FirstWhere(int32_t m, Holds holds) {
  int32_t lo = 0, hi = m;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (holds(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// How many places of [0, m) (m > 0) from the first on make `same` true
// (true at place 0, then false from some place on): doubling steps, then
// bisection, so that a run costs the logarithm of its own length.
template <typename Same>
inline int32_t RunFromFirst(int32_t m, Same same) {
  int32_t known = 1;  // places 0 ... known-1 are in the run
  int32_t step = 1;
  while (known + step <= m && same(known + step - 1)) {
    known += step;
    step *= 2;
  }
  const int32_t limit = known + step - 1 < m ? known + step - 1 : m;  // place `limit` ends it
  return known + FirstWhere(limit - known, [&](int32_t p) { return !same(known + p); });
}

}  // namespace velt

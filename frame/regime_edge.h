// A place where a fast path changes the way it works: a bar count, a value
// of the first or of the second parameter, or a combination, at which one
// way hands over to another (a threshold, a block or a piece boundary).
// Each entry with a fast path lists its edges beside the constants that
// make them; the fuzz target and the tests build calls on both sides of
// every edge listed, so that a new edge is exercised without a change there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velt {

struct RegimeEdge {
  static constexpr int32_t kAny = std::numeric_limits<int32_t>::min();
  int32_t bars = kAny;    // the bar count
  int32_t window = kAny;  // the window length, in the parameter the entry's
                          // window row of the export table names
  int32_t p1 = kAny;      // param1's value (for a series entry: its last value)
  int32_t p2 = kAny;      // param2's value
};

// `edges` with param2 set to `p2` in each: the same edges for an entry whose
// second parameter must hold a value of its own there.
template <size_t N>
constexpr std::array<RegimeEdge, N> WithParam2(const RegimeEdge (&edges)[N], int32_t p2) {
  std::array<RegimeEdge, N> out{};
  for (size_t k = 0; k < N; ++k) {
    out[k] = edges[k];
    out[k].p2 = p2;
  }
  return out;
}

}  // namespace velt

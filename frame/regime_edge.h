// A place where a fast path changes the way it works: a bar count, a value
// of the first or of the second parameter, or a combination, at which one
// way hands over to another (a threshold, a block or a piece boundary).
// Each entry with a fast path lists its edges beside the constants that
// make them; the fuzz target and the tests build calls on both sides of
// every edge listed, so that a new edge is exercised without a change there.
#pragma once

#include <cstdint>
#include <limits>

namespace velt {

struct RegimeEdge {
  static constexpr int32_t kAny = std::numeric_limits<int32_t>::min();
  int32_t bars = kAny;  // the bar count
  int32_t p1 = kAny;    // param1's value (for a series entry: its last value)
  int32_t p2 = kAny;    // param2's value
};

}  // namespace velt

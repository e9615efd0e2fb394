// The market-wide date windows: a bar dated strictly inside one gives 0,
// every other bar 1.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// A run of days between two DateNumbers, neither of which belongs to it.
struct OpenDateWindow {
  int32_t after;
  int32_t before;
};

inline constexpr int kFixedWindowCount = 10;
extern const OpenDateWindow kFixedWindowTable[kFixedWindowCount];

int32_t FixedWindowFlags(const CalcRecord& r);  // HLD

}  // namespace velt

// The highest or lowest value of a chosen price over a window of N bars that
// starts at each bar, cut off at the last bar.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t WindowHighest(const CalcRecord& r);  // HHH
int32_t WindowLowest(const CalcRecord& r);   // HLL

}  // namespace velt

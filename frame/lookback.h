// The two look-back companions behind every NAME_CALC_PREV.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// 0 without param1 or for a series param1; else param1's integer value - 1.
int32_t LookbackFromParam1(const CalcRecord& r);
// 0 without param2; else param2's integer value - 1.
int32_t LookbackFromParam2(const CalcRecord& r);

}  // namespace velt

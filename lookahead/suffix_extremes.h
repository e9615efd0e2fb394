// The highest or lowest value of a chosen price over the rest of the series,
// from each bar (or from the bar after it) to the last bar.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t SuffixHighest(const CalcRecord& r);  // HH: bars k ... last
int32_t SuffixLowest(const CalcRecord& r);   // HL: bars k ... last
int32_t HighestAfter(const CalcRecord& r);   // HHHH: bars k+1 ... last
int32_t LowestAfter(const CalcRecord& r);    // HLLL: bars k+1 ... last

}  // namespace velt

// The highest or lowest value of a chosen price over a window of N bars that
// starts at each bar, cut off at the last bar.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t WindowHighest(const CalcRecord& r);  // HHH
int32_t WindowLowest(const CalcRecord& r);   // HLL

// The window loop itself: each window scanned afresh from its first bar, in
// the order of barCount x N reads. The functions above give the same bits in
// the order of barCount reads, and use this loop for a series with a NaN.
int32_t WindowHighestLiteral(const CalcRecord& r);
int32_t WindowLowestLiteral(const CalcRecord& r);

}  // namespace velt

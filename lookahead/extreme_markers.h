// 0/1 markers of the bars that a later bar exceeds: walking from the last bar
// to the left with the highest value seen so far, a bar strictly below it is
// 1, a bar that reaches it is 0 and becomes the new high.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t BelowLaterHigh(const CalcRecord& r);     // HV: the prices; last bar 1
int32_t BelowLaterHighExt(const CalcRecord& r);  // HV1: prices and extended words; last bar 0

}  // namespace velt

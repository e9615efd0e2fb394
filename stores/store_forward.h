// The store-backed forward reference: each bar's field N bars to the right,
// read from the price stores where that bar lies beyond the last one.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// HBB: code param1 (0 close, 1 open, 2 high, 3 low, 4 close, 5 volume; above
// 5 taken as 5), N param2 (0 the bar itself). Slot k of the code's store
// stands for the k-th bar after the last.
int32_t StoreForwardReference(const CalcRecord& r);

}  // namespace velt

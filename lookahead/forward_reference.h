// The value of a chosen field at the bar N - 1 bars ahead of each bar (N = 1
// is the bar itself), or at the last bar when that lies past the end.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t ForwardReference(const CalcRecord& r);  // HB

}  // namespace velt

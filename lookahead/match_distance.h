// The distance back to the nearest earlier bar whose value matches the
// current bar's.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t MatchDistance(const CalcRecord& r);  // HMPA

}  // namespace velt

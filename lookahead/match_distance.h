// The distance back to the nearest earlier bar whose value matches the
// current bar's.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t MatchDistance(const CalcRecord& r);  // HMPA

// The backward scan of every earlier bar, nearest first, for every bar: in
// the order of barCount^2 / 2 tests where matches are rare.
int32_t MatchDistanceLiteral(const CalcRecord& r);
// The same distances in the order of barCount log barCount tests, from the
// earlier bars sorted by their value (the backward scan where there are
// few bars or the second code selects no field).
int32_t MatchDistanceSorted(const CalcRecord& r);

}  // namespace velt

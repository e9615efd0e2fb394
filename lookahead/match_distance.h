// The distance back to the nearest earlier bar whose value matches the
// current bar's.
#pragma once

#include <cstdint>

#include "frame/column.h"
#include "frame/record.h"

namespace velt {

int32_t MatchDistance(const CalcRecord& r);  // HMPA

// The backward scan of every earlier bar, nearest first, for every bar: in
// the order of barCount^2 / 2 tests where matches are rare.
int32_t MatchDistanceLiteral(const CalcRecord& r);

// Two values match when they differ by strictly less than this, the
// difference of the two floats formed and compared in double.
inline constexpr double kMatchTolerance = 0.003;

// A well-formed call's work: for every bar i from count - 1 down to 1,
// out[i] is i - j for the nearest earlier bar j whose field B lies within
// the tolerance of bar i's field A, or 0; out[count - 1] is 0 also for a
// single bar. Fields A and B are columns (neither is ever the date).
struct MatchWork {
  FloatColumn a;
  FloatColumn b;
  bool hasB;  // false: code B selects no field, and nothing matches
  int32_t count;
  float* out;
};
// The call's shape and both codes, read once; false for a refused call.
bool ReadMatchCall(const CalcRecord& r, MatchWork* w);

void ScanBackwards(const MatchWork& w);  // match_distance.cpp

}  // namespace velt

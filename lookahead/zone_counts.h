// Counts of earlier prices in a zone under the close.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t ZoneCount(const CalcRecord& r);  // HXD

// Every earlier price tested one by one for every bar: N x barCount tests.
int32_t ZoneCountLiteral(const CalcRecord& r);

// A well-formed call's work: for every bar i from n + 1 to count - 1,
// out[i] counts the closes and the opens of bars i-n ... i-1 that lie from
// `depth` below bar i's close up to it (d = close - price in double: not
// above the depth and not below 0, so a NaN counts). Elements 0 ... n keep
// the host's values.
struct ZoneWork {
  const Bar* bars;
  int32_t n;  // 1 or more
  double depth;
  int32_t count;
  float* out;
};
// The call's shape, N and T, read once; false for a refused call.
bool ReadZoneCall(const CalcRecord& r, ZoneWork* w);

void CountOneByOne(const ZoneWork& w);  // zone_counts.cpp

}  // namespace velt

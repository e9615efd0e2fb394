// Counts of earlier prices in a zone under the close, and sums of the volume
// that later bars traded at or below, or at or above, a bar's value.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t ZoneCount(const CalcRecord& r);         // HXD
int32_t ForwardVolumeSum(const CalcRecord& r);  // HHHV

// Every earlier price tested one by one for every bar: N x barCount tests.
int32_t ZoneCountLiteral(const CalcRecord& r);
// The same counts from ranks: the prices of the bars and the zone ends
// sorted once per piece of outputs, the window held as counts over them, in
// the order of log N steps per bar (the tests one by one for short windows).
int32_t ZoneCountRanked(const CalcRecord& r);

// Both sums for every bar, one bar at a time: barCount^2 / 2 additions.
int32_t ForwardVolumeSumLiteral(const CalcRecord& r);
// The same sums for several bars at once, one bar per SIMD lane, each lane
// adding in index order exactly as the loop does: AVX2 where the processor
// has it (native build), SSE2 otherwise.
int32_t ForwardVolumeSumLanes(const CalcRecord& r);
// The two lane widths themselves, for comparison; the AVX2 one is the SSE2
// one where the build or the processor has no AVX2.
int32_t ForwardVolumeSumSse2(const CalcRecord& r);
int32_t ForwardVolumeSumAvx2(const CalcRecord& r);
bool HasAvx2VolumeLanes();

}  // namespace velt

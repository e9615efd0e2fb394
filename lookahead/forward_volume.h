// Sums of the volume that later bars traded at or below, or at or above, a
// bar's value.
#pragma once

#include <cstdint>

#include "frame/column.h"
#include "frame/record.h"
#include "frame/regime_edge.h"

namespace velt {

int32_t ForwardVolumeSum(const CalcRecord& r);  // HHHV

// Both sums for every bar, one bar at a time: barCount^2 / 2 additions.
int32_t ForwardVolumeSumLiteral(const CalcRecord& r);

// A well-formed call's work: out[i] for every i < count is the sum, in
// single precision in index order, of the volumes of bars i+1 ... count-1
// whose close is not above (`below`) or not below the column's value at i.
struct VolumeWork {
  const Bar* bars;
  FloatColumn column;  // the value each bar's later closes are held against
  bool below;          // mode 1; mode 2 sums at or above
  int32_t count;
  float* out;
};
// The call's shape, code and mode, read once; false for a refused call.
bool ReadVolumeCall(const CalcRecord& r, VolumeWork* w);

void SumBothOneBarAtATime(const VolumeWork& w);  // forward_volume.cpp
// Groups of bars summed side by side, one bar per lane, and the bars left
// over one at a time, only the sum the mode asks for: 16 bars a group in
// SSE2, 32 in AVX2 (only where the processor has it). forward_volume_fast.cpp.
inline constexpr int32_t kSse2VolumeGroup = 16;
inline constexpr int32_t kAvx2VolumeGroup = 32;
void SumInSse2Lanes(const VolumeWork& w);
void SumInAvx2Lanes(const VolumeWork& w);

// Regime edges: a group of each width, and bars left over after two.
inline constexpr RegimeEdge ForwardVolumeSumEdges[] = {
    {.bars = kSse2VolumeGroup}, {.bars = kAvx2VolumeGroup}, {.bars = 2 * kAvx2VolumeGroup + 1}};

}  // namespace velt

// Counts of earlier prices in a zone under the close, and sums of the volume
// that later bars traded at or below, or at or above, a bar's value.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t ZoneCount(const CalcRecord& r);         // HXD
int32_t ForwardVolumeSum(const CalcRecord& r);  // HHHV

}  // namespace velt

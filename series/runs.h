// Walks of the series param1 forward from the bar after its first valid bar.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t RunLength(const CalcRecord& r);       // HSSVAR
int32_t PositiveMarker(const CalcRecord& r);  // HBSVAR

}  // namespace velt

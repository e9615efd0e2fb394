// One representative price per bar.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t PriceBlend(const CalcRecord& r);  // HZX

}  // namespace velt

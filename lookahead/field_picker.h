// Per-bar copies of a chosen field, and a close-weighted average price.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t PickField(const CalcRecord& r);             // HMP1A
int32_t WeightedPriceOrField(const CalcRecord& r);  // HOK

}  // namespace velt

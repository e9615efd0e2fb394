// Pseudo-random series from a generator whose state lives per thread.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t RandomSeries(const CalcRecord& r);  // HRAND

}  // namespace velt

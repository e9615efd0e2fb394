// Pseudo-random series from a generator whose state lives per thread.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t RandomSeries(const CalcRecord& r);  // HRAND, on the calling thread's generator

// The same on a given generator state, which each leaves where the call's
// draws leave it: one by one, N per element, or with each element's N draws
// composed into one step.
int32_t RandomSeriesLiteral(const CalcRecord& r, uint32_t& state);
int32_t RandomSeriesComposed(const CalcRecord& r, uint32_t& state);

}  // namespace velt

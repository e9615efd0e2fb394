// Trailing simple moving averages.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t CloseAverage(const CalcRecord& r);                 // MYMACLOSE
int32_t CloseAverageOfHundredMinus(const CalcRecord& r);   // HA
int32_t CloseAverageFromSeriesStart(const CalcRecord& r);  // MYMAVAR
int32_t SeriesAverage(const CalcRecord& r);                // MYMVAR
int32_t FieldAverage(const CalcRecord& r);                 // HMAVAR

}  // namespace velt

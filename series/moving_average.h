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

// The same functions computed by the literal algorithm alone (every window
// summed afresh), the reference that the faster paths above must equal bit
// for bit.
int32_t CloseAverageLiteral(const CalcRecord& r);
int32_t CloseAverageOfHundredMinusLiteral(const CalcRecord& r);
int32_t CloseAverageFromSeriesStartLiteral(const CalcRecord& r);
int32_t SeriesAverageLiteral(const CalcRecord& r);
int32_t FieldAverageLiteral(const CalcRecord& r);

}  // namespace velt

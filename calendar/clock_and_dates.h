// Today's date, the time of day and each bar's date as numbers for a formula.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t TodayDateNumbers(const CalcRecord& r);       // HD
int32_t ClockTimeNumbers(const CalcRecord& r);       // HT
int32_t BarDateNumbersFrom(const CalcRecord& r);     // HDD
int32_t BarRunningNumbersFrom(const CalcRecord& r);  // HMM

}  // namespace velt

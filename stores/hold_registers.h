// The hold registers: a series that is positive only now and then becomes
// one that always shows a value, by holding the last positive value in a
// slot of the module-wide hold bank, shared by the three functions and kept
// from one call to the next.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// Each takes the series X (param1), the number Y compared with the last
// element (param2) and the slot s (param3, 0 ... 49).
int32_t HoldLastPositive(const CalcRecord& r);  // HINNVAR: repeats the held value
int32_t HoldCountingUp(const CalcRecord& r);    // HINCVAR: adds 1 to it on every bar
int32_t HoldCountingDown(const CalcRecord& r);  // HDECVAR: subtracts 1 on every bar

}  // namespace velt

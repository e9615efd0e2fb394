// The platform's clock and its local-time conversion of a 32-bit time value
// (seconds since 1970-01-01 00:00 UTC) under the machine's zone and
// daylight-saving rules at the time of the call.
#pragma once

#include <cstdint>

namespace velt {

struct LocalCalendar {
  int32_t year;    // full year, 2002
  int32_t month;   // 1-12
  int32_t day;     // 1-31
  int32_t hour;    // 0-23
  int32_t minute;  // 0-59
  int32_t second;  // 0-59 (60 for a leap second, where the platform has one)
};

// False when the platform cannot convert the value; a negative value is
// never converted.
bool ToLocalCalendar(int32_t time, LocalCalendar* out);

// The current time value.
int32_t CurrentTime();

}  // namespace velt

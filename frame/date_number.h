// Calendar days and times of day as integers: a DateNumber is
// (year - 1900) * 10000 + month * 100 + day of the local day (2002-06-21 is
// 1020621), a TimeNumber hour * 10000 + minute * 100 + second.
#pragma once

#include <cstdint>

#include "frame/civil_date.h"
#include "platform/local_time.h"

namespace velt {

// The DateNumber of the local day of a time value; 0 for a negative value
// (or one the platform cannot convert), which lies before every real day.
int32_t DateNumberOf(int32_t time);
// The TimeNumber of the local clock time of a time value; 0 when it has none.
int32_t TimeNumberOf(int32_t time);

inline int32_t DateNumberOf(const LocalCalendar& c) {
  return DateNumberOf(CivilDate{c.year, c.month, c.day});
}
inline int32_t TimeNumberOf(const LocalCalendar& c) {
  return c.hour * 10000 + c.minute * 100 + c.second;
}

}  // namespace velt

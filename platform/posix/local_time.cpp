/*
 * Converts through localtime_r into a local tm, then shifts its year and month: 102 and 0 become
 * 2002 and 1.
 */
#include "platform/local_time.h"

#include <ctime>

namespace velt {

bool ToLocalCalendar(int32_t time, LocalCalendar* out) {
  if (time < 0) return false;
  const time_t t = time;
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return false;
  *out =
      LocalCalendar{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

int32_t CurrentTime() { return static_cast<int32_t>(std::time(nullptr)); }

}  // namespace velt

#include "platform/local_time.h"

#include <time.h>

namespace velt {

// The C run time's 32-bit conversion, as the charting program itself uses.
bool ToLocalCalendar(int32_t time, LocalCalendar* out) {
  if (time < 0) return false;
  const __time32_t t = time;
  struct tm tm {};
  if (_localtime32_s(&tm, &t) != 0) return false;
  *out =
      LocalCalendar{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

int32_t CurrentTime() { return static_cast<int32_t>(_time32(nullptr)); }

}  // namespace velt

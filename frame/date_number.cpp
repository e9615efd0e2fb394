/*
 * Each function converts to local calendar fields, then packs them through the inline overload
 * taking a LocalCalendar.
 */
#include "frame/date_number.h"

namespace velt {

int32_t DateNumberOf(int32_t time) {
  LocalCalendar c;
  return ToLocalCalendar(time, &c) ? DateNumberOf(c) : 0;
}

int32_t TimeNumberOf(int32_t time) {
  LocalCalendar c;
  return ToLocalCalendar(time, &c) ? TimeNumberOf(c) : 0;
}

}  // namespace velt

#include "calendar/fixed_windows.h"

#include "frame/date_number.h"
#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

const OpenDateWindow kFixedWindowTable[kFixedWindowCount] = {
    {971112, 990111},    // 1997-11-13 to 1999-01-10
    {990912, 991204},    // 1999-09-13 to 1999-12-03
    {1010625, 1020118},  // 2001-06-26 to 2002-01-17
    {1020315, 1020604},  // 2002-03-16 to 2002-06-03
    {1020701, 1030104},  // 2002-07-02 to 2003-01-03
    {1030615, 1030928},  // 2003-06-16 to 2003-09-27
    {1040406, 1040910},  // 2004-04-07 to 2004-09-09
    {1040923, 1041015},  // 2004-09-24 to 2004-10-14
    {1050224, 1050607},  // 2005-02-25 to 2005-06-06
    {1050915, 1051101},  // 2005-09-16 to 2005-10-31
};

namespace {
bool InsideFixedWindow(int32_t date) {
  for (const OpenDateWindow& w : kFixedWindowTable) {
    if (w.after < date && date < w.before) return true;
  }
  return false;
}
}  // namespace

int32_t FixedWindowFlags(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  // The parameter must be a positive number; its value changes nothing else.
  if (IntegerValueOf(r.param1) <= 0) return -1;
  const int32_t count = BarCount(r);
  for (int32_t i = 0; i < count; ++i) {
    r.result[i] = InsideFixedWindow(DateNumberOf(r.bars[i].time)) ? 0.0f : 1.0f;
  }
  return 1;
}

}  // namespace velt

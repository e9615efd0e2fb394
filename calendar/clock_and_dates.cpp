#include "calendar/clock_and_dates.h"

#include "frame/date_number.h"
#include "frame/integer.h"
#include "frame/shape.h"
#include "platform/local_time.h"

namespace velt {

namespace {

// Writes one value into every element from bar n - 1 (n 1-based, at least
// 1) to the last, and returns n - 1.
int32_t FillFrom(const CalcRecord& r, int32_t n, int32_t value) {
  const int32_t count = BarCount(r);
  const float v = static_cast<float>(value);
  for (int32_t i = n - 1; i < count; ++i) r.result[i] = v;
  return n - 1;
}

}  // namespace

int32_t TodayDateNumbers(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  return FillFrom(r, n, DateNumberOf(CurrentTime()));
}

int32_t ClockTimeNumbers(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  return FillFrom(r, n, TimeNumberOf(CurrentTime()));
}

int32_t BarDateNumbersFrom(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t from = IntegerValueOf(r.param1);
  if (from <= 0) return -1;
  const int32_t count = BarCount(r);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = DateNumberOf(r.bars[i].time);
    r.result[i] = d < from ? 0.0f : static_cast<float>(d);
  }
  return 1;
}

int32_t BarRunningNumbersFrom(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t from = IntegerValueOf(r.param1);
  if (from <= 0) return -1;
  const int32_t count = BarCount(r);
  // Bars dated before the day get 0 and leave the numbering where it is.
  int32_t number = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (DateNumberOf(r.bars[i].time) < from) {
      r.result[i] = 0.0f;
    } else {
      ++number;
      r.result[i] = static_cast<float>(number);
    }
  }
  return 1;
}

}  // namespace velt

#include "stores/hold_registers.h"

#include <cmath>

#include "frame/integer.h"
#include "frame/shape.h"
#include "stores/state.h"

namespace velt {

namespace {

// What a bar from 2 on whose input is not positive shows: the held value as
// it is, or the held value stepped up or down by 1.
enum class Step { Hold, Up, Down };

// How close the last input must come to Y for the last element to read 0.
constexpr double kLastBarTolerance = 0.0001;

int32_t Hold(const CalcRecord& r, Step step) {
  if (!HasShape(r, ParamShape::SeriesAndTwoNumbers)) return -1;
  const float y = r.param2[0];
  const int32_t s = IntegerValueOf(r.param3);
  if (!IsSlot(s)) return -1;
  const int32_t count = BarCount(r);
  if (count == 0) return r.param1Start;

  const float* x = r.param1;
  for (int32_t i = r.param1Start; i < count; ++i) {
    if (x[i] > 0.0f) {
      SetHoldSlot(s, x[i]);
      r.result[i] = x[i];
    } else if (i <= 1) {
      // Bars 0 and 1 of the series never show a held value.
      r.result[i] = 0.0f;
    } else if (step == Step::Hold) {
      r.result[i] = HoldSlot(s);
    } else {
      const double delta = step == Step::Up ? 1.0 : -1.0;
      const float stepped = static_cast<float>(static_cast<double>(HoldSlot(s)) + delta);
      SetHoldSlot(s, stepped);
      r.result[i] = stepped;
    }
  }

  // The last element reads 0 where the last input meets Y; this looks at the
  // last input whatever param1Start is.
  const int32_t last = count - 1;
  if (std::fabs(static_cast<double>(x[last]) - static_cast<double>(y)) <= kLastBarTolerance) {
    r.result[last] = 0.0f;
  }
  return r.param1Start;
}

}  // namespace

int32_t HoldLastPositive(const CalcRecord& r) { return Hold(r, Step::Hold); }
int32_t HoldCountingUp(const CalcRecord& r) { return Hold(r, Step::Up); }
int32_t HoldCountingDown(const CalcRecord& r) { return Hold(r, Step::Down); }

}  // namespace velt

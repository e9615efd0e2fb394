#include "series/price_blend.h"

#include "frame/integer.h"
#include "frame/ordered_arith.h"
#include "frame/shape.h"

namespace velt {

namespace {
// Scale factors applied as products with these floats (not as divisions by
// 100 or 6, which differ in the last bit for some inputs).
constexpr float kHundredth = 0.01f;
constexpr float kSixth = 1.0f / 6.0f;
constexpr float kCloseWeight = 3.0f;
}  // namespace

int32_t PriceBlend(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  // A negative parameter switches the function off; any other is the same.
  if (IntegerValueOf(r.param1) < 0) return 0;
  const int32_t count = BarCount(r);
  for (int32_t i = 0; i < count; ++i) {
    const Bar& b = r.bars[i];
    double value;
    if (r.indexFlag == 0) {
      // Amount per unit of volume; a volume of 0 gives the IEEE quotient.
      value = (static_cast<double>(b.amount) / static_cast<double>(b.volume)) *
              static_cast<double>(kHundredth);
    } else {
      // The four prices with the close counted three times, added left to
      // right with the sum as the first operand: the first NaN in that
      // order is the one the blend carries.
      double sum = static_cast<double>(b.close) * static_cast<double>(kCloseWeight);
      sum = OrderedAdd(sum, static_cast<double>(b.low));
      sum = OrderedAdd(sum, static_cast<double>(b.high));
      sum = OrderedAdd(sum, static_cast<double>(b.open));
      value = sum * static_cast<double>(kSixth);
    }
    r.result[i] = static_cast<float>(value);
  }
  return 0;
}

}  // namespace velt

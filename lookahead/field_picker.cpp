#include "lookahead/field_picker.h"

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/ordered_arith.h"
#include "frame/shape.h"
#include "platform/compiler.h"

namespace velt {

// Writes the chosen field of every bar, from the last bar to the first.
// param2 must be there but is never read. A negative code writes nothing
// and gives 0.
int32_t PickField(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 13, &code)) return 0;
  const Field field = FieldOfCode(CodeSet::Picker, code);

  const int32_t count = BarCount(r);
  for (int32_t i = count - 1; i >= 0; --i) r.result[i] = FieldOfBar(r, field, i);
  return 0;
}

namespace {
// (W*close + low + high + open) / (W + 3), in double in that order, rounded
// once to float. Each addition keeps the sum as its first operand, so the
// first NaN of the four prices in that order is the one the price carries.
VELT_FORCE_INLINE float WeightedPrice(const Bar& b, int32_t w) {
  double sum = static_cast<double>(w) * static_cast<double>(b.close);
  sum = OrderedAdd(sum, static_cast<double>(b.low));
  sum = OrderedAdd(sum, static_cast<double>(b.high));
  sum = OrderedAdd(sum, static_cast<double>(b.open));
  return static_cast<float>(sum / static_cast<double>(static_cast<int64_t>(w) + 3));
}
}  // namespace

// With a positive weight W, every bar's weighted price; otherwise the field
// the code chooses. The code is checked either way: a negative one writes
// nothing and gives 0.
int32_t WeightedPriceOrField(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 10, &code)) return 0;
  const Field field = FieldOfCode(CodeSet::Ext, code);
  const int32_t w = IntegerValueOf(r.param2);

  const int32_t count = BarCount(r);
  for (int32_t i = count - 1; i >= 0; --i) {
    r.result[i] = w > 0 ? WeightedPrice(r.bars[i], w) : FieldOfBar(r, field, i);
  }
  return 0;
}

}  // namespace velt

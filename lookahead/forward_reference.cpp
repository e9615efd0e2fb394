#include "lookahead/forward_reference.h"

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

int32_t ForwardReference(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 15, &code)) return -1;
  const Field field = FieldOfCode(CodeSet::PriceVolume, code);
  const int64_t n = IntegerValueOf(r.param2);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int64_t last = count - 1;
  if (field == Field::None) {
    // Codes 7 to 14 name no field: every element is 0.
    for (int64_t i = last; i >= 0; --i) r.result[i] = 0.0f;
    return 0;
  }
  for (int64_t i = last; i >= 0; --i) {
    int64_t source = (i <= count - n - 1) ? i + n - 1 : last;
    // A length of 0 or less reaches back; before bar 0 it reads bar 0.
    if (source < 0) source = 0;
    r.result[i] = FieldOfBar(r, field, static_cast<int32_t>(source));
  }
  return 0;
}

}  // namespace velt

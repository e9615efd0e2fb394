#include "stores/store_forward.h"

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/shape.h"
#include "stores/state.h"

namespace velt {

namespace {

constexpr int32_t kTopCode = 5;

// The store that stands for the bars after the last one, for each field the
// codes 0 ... 5 select.
PriceStore StoreOfField(Field field) {
  switch (field) {
    case Field::Open:
      return PriceStore::Open;
    case Field::High:
      return PriceStore::High;
    case Field::Low:
      return PriceStore::Low;
    case Field::Volume:
      return PriceStore::Volume;
    default:
      return PriceStore::Close;
  }
}

}  // namespace

int32_t StoreForwardReference(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, kTopCode, &code)) return -1;
  const int32_t n = IntegerValueOf(r.param2);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;

  const Field field = FieldOfCode(CodeSet::PriceVolume, code);
  const PriceStore store = StoreOfField(field);
  const int64_t last = count - 1;
  for (int64_t i = last; i >= 0; --i) {
    const int64_t target = i + n;
    float value;
    if (target <= last) {
      // A target before bar 0 (a negative N) takes bar 0's field.
      value = FieldOfBar(r, field, static_cast<int32_t>(target < 0 ? 0 : target));
    } else {
      // The k-th bar after the last is slot k; a slot beyond the store reads
      // as one never written.
      const int64_t k = target - last;
      value = IsSlot(k) ? StoreSlot(store, static_cast<int32_t>(k)) : 0.0f;
    }
    r.result[i] = value;
  }
  return 0;
}

}  // namespace velt

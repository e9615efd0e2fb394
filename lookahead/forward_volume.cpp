#include "lookahead/forward_volume.h"

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/ordered_arith.h"
#include "frame/shape.h"
#include "platform/cpu_features.h"

namespace velt {

bool ReadVolumeCall(const CalcRecord& r, VolumeWork* w) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return false;
  int32_t code;
  if (!CodeFromParam(r.param1, 10, &code)) return false;
  ColumnOfField(r, FieldOfCode(CodeSet::Ext, code), &w->column);  // never the date
  const int32_t mode = IntegerValueOf(r.param2);
  w->below = mode < 2;  // below 1 taken as 1, above 2 as 2
  w->bars = r.bars;
  w->count = BarCount(r);
  w->out = r.result;
  return true;
}

// For every bar i from the first to the last: both sums of the volume of
// bars i+1 ... last, those whose close is not above the chosen value of bar
// i and those whose close is not below it, each in single precision in index
// order with the sum the first operand of every addition; then the one the
// mode asks for. A close equal to the value, or a NaN on either side, adds to
// both sums.
void SumBothOneBarAtATime(const VolumeWork& w) {
  for (int32_t i = 0; i < w.count; ++i) {
    const float value = ValueAt(w.column, i);
    float below = 0.0f;
    float above = 0.0f;
    for (int32_t j = i + 1; j < w.count; ++j) {
      const Bar& later = w.bars[j];
      if (!(later.close > value)) below = OrderedAdd(below, later.volume);
      if (!(later.close < value)) above = OrderedAdd(above, later.volume);
    }
    w.out[i] = w.below ? below : above;
  }
}

int32_t ForwardVolumeSumLiteral(const CalcRecord& r) {
  VolumeWork w;
  if (!ReadVolumeCall(r, &w)) return -1;
  SumBothOneBarAtATime(w);
  return 0;
}

int32_t ForwardVolumeSum(const CalcRecord& r) {
  VolumeWork w;
  if (!ReadVolumeCall(r, &w)) return -1;
#if VELT_AVX2_KERNELS
  if (Cpu().way != CpuWay::Baseline) {
    SumInAvx2Lanes(w);
    return 0;
  }
#endif
  SumInSse2Lanes(w);
  return 0;
}

}  // namespace velt

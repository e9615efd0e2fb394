#include "lookahead/extreme_markers.h"

#include "frame/field_code.h"
#include "frame/shape.h"

namespace velt {

namespace {

// Marks bars last ... lowest: 1 below the running high, else 0 and the bar's
// value becomes the running high.
void MarkFrom(const CalcRecord& r, Field field, int32_t last, int32_t lowest) {
  float x = FieldOfBar(r, field, last);
  for (int32_t i = last; i >= lowest; --i) {
    const float v = FieldOfBar(r, field, i);
    if (v < x) {
      r.result[i] = 1.0f;
    } else {
      r.result[i] = 0.0f;
      x = v;
    }
  }
}

}  // namespace

int32_t BelowLaterHigh(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 4, &code)) return -1;
  const Field field = FieldOfCode(CodeSet::Basic, code);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int32_t last = count - 1;
  MarkFrom(r, field, last, 0);
  r.result[last] = 1.0f;
  return 0;
}

int32_t BelowLaterHighExt(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 10, &code)) return -1;
  const Field field = FieldOfCode(CodeSet::ShiftedExt, code);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int32_t last = count - 1;
  // Bar 0 is never visited; a single bar still gets its 0.
  r.result[last] = 0.0f;
  MarkFrom(r, field, last, 1);
  return 0;
}

}  // namespace velt

#include "lookahead/window_extremes.h"

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"
#include "lookahead/field_column.h"

namespace velt {

namespace {

inline bool NotLess(float v, float x) { return !(v < x); }
inline bool NotGreater(float v, float x) { return !(v > x); }

// Each window i ... min(i + N - 1, last) is scanned afresh from its first
// bar; a length of 0 or less leaves the window empty, so the bar keeps its
// own value.
template <bool (*Replaces)(float, float)>
int32_t WindowExtreme(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 4, &code)) return -1;
  FieldColumn column;
  ColumnOfField(r, FieldOfCode(CodeSet::Basic, code), &column);  // always a price
  const int64_t n = IntegerValueOf(r.param2);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int64_t last = count - 1;
  for (int64_t i = last; i >= 0; --i) {
    const int64_t end = (last - i >= n) ? i + n - 1 : last;
    float x = ColumnAt(column, i);
    for (int64_t j = i; j <= end; ++j) {
      const float v = ColumnAt(column, j);
      if (Replaces(v, x)) x = v;
    }
    r.result[i] = x;
  }
  return 0;
}

}  // namespace

int32_t WindowHighestLiteral(const CalcRecord& r) { return WindowExtreme<NotLess>(r); }
int32_t WindowLowestLiteral(const CalcRecord& r) { return WindowExtreme<NotGreater>(r); }

}  // namespace velt

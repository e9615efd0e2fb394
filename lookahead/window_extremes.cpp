#include "lookahead/window_extremes.h"

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

bool ReadWindowCall(const CalcRecord& r, WindowWork* w) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return false;
  int32_t code;
  if (!CodeFromParam(r.param1, 4, &code)) return false;
  ColumnOfField(r, FieldOfCode(CodeSet::Basic, code), &w->column);  // always a price
  w->n = IntegerValueOf(r.param2);
  w->count = BarCount(r);
  w->out = r.result;
  return true;
}

// Each window i ... min(i + N - 1, last) is scanned afresh from its first
// bar; a length of 0 or less leaves the window empty, so the bar keeps its
// own value.
template <Extreme kExtreme>
void ScanWindows(const WindowWork& w) {
  const int64_t last = w.count - 1;
  for (int64_t i = last; i >= 0; --i) {
    const int64_t end = (last - i >= w.n) ? i + w.n - 1 : last;
    float x = ValueAt(w.column, i);
    for (int64_t j = i; j <= end; ++j) {
      const float v = ValueAt(w.column, j);
      if (kExtreme == Extreme::Highest ? !(v < x) : !(v > x)) x = v;
    }
    w.out[i] = x;
  }
}

template void ScanWindows<Extreme::Highest>(const WindowWork&);
template void ScanWindows<Extreme::Lowest>(const WindowWork&);

namespace {

template <void (*Windows)(const WindowWork&)>
int32_t WindowExtreme(const CalcRecord& r) {
  WindowWork w;
  if (!ReadWindowCall(r, &w)) return -1;
  Windows(w);
  return 0;
}

}  // namespace

int32_t WindowHighest(const CalcRecord& r) {
  return WindowExtreme<WindowsByBlocks<Extreme::Highest>>(r);
}
int32_t WindowLowest(const CalcRecord& r) {
  return WindowExtreme<WindowsByBlocks<Extreme::Lowest>>(r);
}
int32_t WindowHighestLiteral(const CalcRecord& r) {
  return WindowExtreme<ScanWindows<Extreme::Highest>>(r);
}
int32_t WindowLowestLiteral(const CalcRecord& r) {
  return WindowExtreme<ScanWindows<Extreme::Lowest>>(r);
}

}  // namespace velt

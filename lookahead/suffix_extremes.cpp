#include "lookahead/suffix_extremes.h"

#include "frame/field_code.h"
#include "frame/shape.h"

namespace velt {

namespace {

// The running extremes replace x by v when v is not beyond it: a tie, a NaN
// on either side, takes v.
inline bool NotLess(float v, float x) { return !(v < x); }
inline bool NotGreater(float v, float x) { return !(v > x); }

// Walks from the last bar to bar 0 carrying the running extreme, writing it
// at every bar (k ... last) or at the bar before (k+1 ... last).
template <bool (*Replaces)(float, float), bool kExcludeOwnBar>
int32_t SuffixExtreme(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 4, &code)) return -1;
  const Field field = FieldOfCode(CodeSet::Basic, code);
  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int32_t last = count - 1;
  float x = FieldOfBar(r, field, last);
  const int32_t lowest = kExcludeOwnBar ? 1 : 0;
  for (int32_t i = last; i >= lowest; --i) {
    const float v = FieldOfBar(r, field, i);
    if (Replaces(v, x)) x = v;
    r.result[kExcludeOwnBar ? i - 1 : i] = x;
  }
  return 0;
}

}  // namespace

int32_t SuffixHighest(const CalcRecord& r) { return SuffixExtreme<NotLess, false>(r); }
int32_t SuffixLowest(const CalcRecord& r) { return SuffixExtreme<NotGreater, false>(r); }
int32_t HighestAfter(const CalcRecord& r) { return SuffixExtreme<NotLess, true>(r); }
int32_t LowestAfter(const CalcRecord& r) { return SuffixExtreme<NotGreater, true>(r); }

}  // namespace velt

#include "lookahead/match_distance.h"

#include <cmath>

#include "frame/field_code.h"
#include "frame/integer.h"
#include "frame/scratch.h"
#include "frame/shape.h"
#include "lookahead/match_distance_fast.h"

namespace velt {

bool ReadMatchCall(const CalcRecord& r, MatchWork* w) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return false;
  int32_t codeA;
  if (!CodeFromParam(r.param1, 10, &codeA)) return false;
  ColumnOfField(r, FieldOfCode(CodeSet::Ext, codeA), &w->a);  // never the date
  w->hasB = ColumnOfField(r, FieldOfCode(CodeSet::Match, IntegerValueOf(r.param2)), &w->b);
  w->count = BarCount(r);
  w->out = r.result;
  return true;
}

// For every bar i from the last down to 1, field A of bar i is compared with
// field B of bars i-1, i-2, ..., 0; the first bar within the tolerance gives
// the distance i - j, no match gives 0. Element 0 keeps the host's value
// unless it is the only bar. A second code that selects no field never
// matches.
void ScanBackwards(const MatchWork& w) {
  if (w.count == 0) return;
  const int32_t last = w.count - 1;
  w.out[last] = 0.0f;
  for (int32_t i = last; i >= 1; --i) {
    w.out[i] = 0.0f;
    if (!w.hasB) continue;
    const double a = ValueAt(w.a, i);
    for (int32_t j = i - 1; j >= 0; --j) {
      const double difference = a - static_cast<double>(ValueAt(w.b, j));
      if (std::fabs(difference) < kMatchTolerance) {
        w.out[i] = static_cast<float>(i - j);
        break;
      }
    }
  }
}

int32_t MatchDistanceLiteral(const CalcRecord& r) {
  MatchWork w;
  if (!ReadMatchCall(r, &w)) return -1;
  ScanBackwards(w);
  return 0;
}

// The backward scan for a few bars and where nothing can match; the keys
// of the earlier bars sorted in a scratch area where they fit one and one
// is free; elsewhere the bar numbers alone, sorted in the output.
int32_t MatchDistance(const CalcRecord& r) {
  MatchWork w;
  if (!ReadMatchCall(r, &w)) return -1;
  if (!w.hasB || w.count < kMatchFewBars) {
    ScanBackwards(w);
    return 0;
  }
  if (w.count - 1 <= kMostKeys) {
    Scratch scratch;
    if (scratch.Taken()) {
      MatchBySortedKeys(w, scratch.As<SortedKeys>());
      return 0;
    }
  }
  MatchBySortedBars(w);
  return 0;
}

}  // namespace velt

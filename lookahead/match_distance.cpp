#include "lookahead/match_distance.h"

#include <cmath>

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"

namespace velt {

namespace {
// Two values match when they differ by strictly less than this.
constexpr double kMatchTolerance = 0.003;
}  // namespace

// For every bar i from the last down to 1, field A of bar i is compared with
// field B of bars i-1, i-2, ..., 0; the first bar within the tolerance gives
// the distance i - j, no match gives 0. Element 0 keeps the host's value
// unless it is the only bar. A second code that selects no field never
// matches.
int32_t MatchDistanceLiteral(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code_a;
  if (!CodeFromParam(r.param1, 10, &code_a)) return -1;
  const Field field_a = FieldOfCode(CodeSet::Ext, code_a);
  const Field field_b = FieldOfCode(CodeSet::Match, IntegerValueOf(r.param2));

  const int32_t count = BarCount(r);
  if (count == 0) return 0;
  const int32_t last = count - 1;
  r.result[last] = 0.0f;
  if (count == 1) return 0;

  for (int32_t i = last; i >= 1; --i) {
    r.result[i] = 0.0f;
    if (field_b == Field::None) continue;
    const double a = FieldOfBar(r, field_a, i);
    for (int32_t j = i - 1; j >= 0; --j) {
      const double difference = a - static_cast<double>(FieldOfBar(r, field_b, j));
      if (std::fabs(difference) < kMatchTolerance) {
        r.result[i] = static_cast<float>(i - j);
        break;
      }
    }
  }
  return 0;
}

int32_t MatchDistance(const CalcRecord& r) { return MatchDistanceSorted(r); }

}  // namespace velt

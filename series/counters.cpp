#include "series/counters.h"

#include "frame/integer.h"
#include "frame/security_code.h"
#include "frame/shape.h"

namespace velt {

namespace {

// The count N of a counter series: param1's integer value, or 0 when the
// record is not a constant without param2 or N is not positive.
int32_t CountOf(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return 0;
  const int32_t n = IntegerValueOf(r.param1);
  return n > 0 ? n : 0;
}

// Writes `value` into every element from `first` on.
void FillFrom(const CalcRecord& r, int32_t first, float value) {
  const int32_t count = BarCount(r);
  for (int32_t i = first; i < count; ++i) r.result[i] = value;
}

}  // namespace

int32_t BarNumbers(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  const int32_t count = BarCount(r);
  if (n <= 10) {
    for (int32_t i = 0; i < count; ++i) r.result[i] = static_cast<float>(i + 1);
  } else {
    for (int32_t i = 0; i < count; ++i) r.result[i] = static_cast<float>(count - i);
  }
  return 0;
}

int32_t ConstantMarker(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  FillFrom(r, n - 1, 1.0f);
  return n - 1;
}

int32_t MarkedBar(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  const int32_t count = BarCount(r);
  if (count <= 1) return -1;
  FillFrom(r, 0, 0.0f);
  // The bar n bars before the last; with n >= count there is none.
  const int64_t marked = static_cast<int64_t>(count) - 1 - n;
  if (marked >= 0) r.result[marked] = 1.0f;
  return n - 1;
}

int32_t VersionNumber(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  FillFrom(r, n - 1, VELT_VERSION_NUMBER);  // major.minor of the project, 2.16
  return n - 1;
}

int32_t HostSeriesType(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  FillFrom(r, n - 1, static_cast<float>(r.seriesType));
  return n - 1;
}

int32_t SecurityCodeSeries(const CalcRecord& r) {
  const int32_t n = CountOf(r);
  if (n == 0) return -1;
  // The whole output, although the result reports n - 1.
  FillFrom(r, 0, static_cast<float>(SecurityCode(r)));
  return n - 1;
}

}  // namespace velt

#include "series/runs.h"

#include <cmath>

#include "frame/shape.h"

namespace velt {

namespace {
// How far a value may lie from the first value of its run and stay in it.
constexpr double kRunTolerance = 0.0001;

// True when the walk from start + 1 has at least one bar.
bool HasBarAfterStart(const CalcRecord& r) {
  return static_cast<int64_t>(r.param1Start) + 1 < BarCount(r);
}
}  // namespace

int32_t RunLength(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return -1;
  const int32_t start = r.param1Start;
  if (!HasBarAfterStart(r)) return start;
  const int32_t count = BarCount(r);
  float reference = r.param1[start];
  int32_t run = 1;
  for (int32_t i = start + 1; i < count; ++i) {
    const float value = r.param1[i];
    // Measured from the run's first value, not from the previous bar; a NaN
    // distance is not "at least" the tolerance, so the run goes on.
    if (std::fabs(static_cast<double>(value) - static_cast<double>(reference)) >= kRunTolerance) {
      run = 1;
      reference = value;
    } else {
      ++run;
    }
    r.result[i] = static_cast<float>(run);
  }
  return start;
}

int32_t PositiveMarker(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return -1;
  const int32_t start = r.param1Start;
  if (!HasBarAfterStart(r)) return start;
  const int32_t count = BarCount(r);
  for (int32_t i = start + 1; i < count; ++i) {
    // Zero, negative or NaN ends the walk; what is written stays written.
    if (!(r.param1[i] > 0.0f)) return -1;
    r.result[i] = 1.0f;
  }
  return start;
}

}  // namespace velt

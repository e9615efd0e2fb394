#include "series/random.h"

#include "frame/integer.h"
#include "frame/shape.h"
#include "series/random_generator.h"

namespace velt {

namespace {

// The generator state of the calling thread. It starts at 1 the first time a
// thread draws and is never seeded. (A thread-local access is costly on some
// platforms, so each call takes the reference once.)
thread_local uint32_t t_random_state = 1;

}  // namespace

int32_t RandomSeriesLiteral(const CalcRecord& r, uint32_t& state) {
  // Every call draws once and discards the value, even a malformed one.
  Draw(state);
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  const int32_t count = BarCount(r);
  for (int32_t i = n - 1; i < count; ++i) {
    for (int32_t k = 0; k < n; ++k) Draw(state);
    r.result[i] = DrawnElement(state);  // the last of n draws
  }
  return n - 1;
}

int32_t RandomSeries(const CalcRecord& r) { return RandomSeriesComposed(r, t_random_state); }

}  // namespace velt

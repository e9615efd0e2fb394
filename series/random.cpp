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

// Every call draws once and discards the value, even a malformed one; then
// `draw` fills the elements of a well-formed call.
template <void (*Draws)(const RandomWork&, uint32_t&)>
int32_t Random(const CalcRecord& r, uint32_t& state) {
  Draw(state);
  const RandomWork w = ReadRandomCall(r);
  if (w.n == 0) return -1;
  Draws(w, state);
  return w.n - 1;
}

}  // namespace

RandomWork ReadRandomCall(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return {0, 0, nullptr};
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return {0, 0, nullptr};
  return {n, BarCount(r), r.result};
}

void DrawOneByOne(const RandomWork& w, uint32_t& state) {
  for (int32_t i = w.n - 1; i < w.count; ++i) {
    for (int32_t k = 0; k < w.n; ++k) Draw(state);
    w.out[i] = DrawnElement(state);  // the last of n draws
  }
}

int32_t RandomSeriesLiteral(const CalcRecord& r, uint32_t& state) {
  return Random<DrawOneByOne>(r, state);
}
int32_t RandomSeriesFromState(const CalcRecord& r, uint32_t& state) {
  return Random<DrawComposed>(r, state);
}
int32_t RandomSeries(const CalcRecord& r) { return RandomSeriesFromState(r, t_random_state); }

}  // namespace velt

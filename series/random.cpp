#include "series/random.h"

#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

namespace {

// The generator state of the calling thread. It starts at 1 the first time a
// thread draws and is never seeded. (A thread-local access is costly on some
// platforms, so each call takes the reference once.)
thread_local uint32_t t_random_state = 1;

// One draw: the linear congruential step modulo 2^32, then bits 16 to 30.
inline int32_t Draw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 32767u);
}

// The float nearest 1/32767 (the quotient of two exact floats is rounded once).
constexpr float kDrawScale = 1.0f / 32767.0f;

}  // namespace

int32_t RandomSeries(const CalcRecord& r) {
  uint32_t& state = t_random_state;
  // Every call draws once and discards the value, even a malformed one.
  Draw(state);
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  const int32_t count = BarCount(r);
  for (int32_t i = n - 1; i < count; ++i) {
    int32_t value = 0;
    for (int32_t k = 0; k < n; ++k) value = Draw(state);  // the last of n draws
    r.result[i] = static_cast<float>(static_cast<double>(value) * static_cast<double>(kDrawScale));
  }
  return n - 1;
}

}  // namespace velt

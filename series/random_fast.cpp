// The random series with each element's N draws taken as one step. A draw is
// an affine map of the state modulo 2^32, so N draws in a row are one affine
// map too, composed by repeated squaring; the state passes through exactly
// the states the element-by-element draws reach after every N-th draw.
// O(count + log N) instead of O(count * N).
//
// Invariant: before element i, the state is the one the element-by-element
// draws leave after i * N draws (N of them per element before it).
//
// Worked example, with the map s -> 5s + 3 (a smaller stand-in for the real
// multiplier and increment) and N = 2: two draws are s -> 5(5s + 3) + 3 =
// 25s + 18, so from state 1 the elements' states are 43, 1093, ..., each the
// state after every second draw (1 -> 8 -> 43 -> 218 -> 1093).

#include "series/random.h"
#include "series/random_generator.h"

namespace velt {

namespace {

struct AffineStep {
  uint32_t mul;
  uint32_t add;  // state -> state * mul + add, modulo 2^32
};

// `first`, then `second`.
inline AffineStep Then(AffineStep first, AffineStep second) {
  return {second.mul * first.mul, second.mul * first.add + second.add};
}

// `times` draws in a row (times >= 1).
AffineStep Draws(uint32_t times) {
  AffineStep power = {kDrawMultiplier, kDrawIncrement};
  AffineStep total = {1u, 0u};
  for (; times != 0; times >>= 1) {
    if (times & 1u) total = Then(total, power);
    power = Then(power, power);
  }
  return total;
}

}  // namespace

void DrawComposed(const RandomWork& w, uint32_t& state) {
  if (w.n > w.count) return;
  const AffineStep step = Draws(static_cast<uint32_t>(w.n));
  uint32_t s = state;
  for (int32_t i = w.n - 1; i < w.count; ++i) {
    s = s * step.mul + step.add;
    w.out[i] = DrawnElement(s);
  }
  state = s;
}

}  // namespace velt

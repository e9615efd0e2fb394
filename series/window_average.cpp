#include "series/window_average.h"

#include "frame/ordered_arith.h"

namespace velt {

// A fresh sum per window from +0, newest value first, then the quotient in
// double rounded once to float.
void LiteralWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  for (int32_t i = w.first; i < w.count; ++i) {
    const int64_t oldest = static_cast<int64_t>(i) - w.n + 1;
    double sum = 0.0;
    if (p == SumPrecision::Double) {
      for (int64_t j = i; j >= oldest; --j) {
        sum = OrderedAdd(sum, static_cast<double>(ValueAt(values, j)));
      }
    } else {
      float single = 0.0f;
      for (int64_t j = i; j >= oldest; --j) single = OrderedAdd(single, ValueAt(values, j));
      sum = single;
    }
    out[i] = static_cast<float>(sum / static_cast<double>(w.n));
  }
}

}  // namespace velt

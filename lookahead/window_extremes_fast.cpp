// The windowed extremes in one pass per direction over blocks of N bars
// (block suffix and prefix extremes, combined at each window). The window
// loop keeps the last value, in visit order, that is not less (not greater)
// than the running extreme; without a NaN that is the value of the latest bar
// of the window that holds the extreme, so combining two parts keeps the
// later part's value on a tie. Equal zeros of either sign are ties, and the
// value copied keeps its bits. A NaN breaks that rule: it takes the running
// extreme and hands it to whatever follows, so a window holding a NaN gives
// the extreme of the bars after its last NaN (or that NaN, when it ends the
// window). A series with NaNs is therefore taken as its NaN-free stretches,
// each by blocks, and the windows that reach a NaN by one sweep after.

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"
#include "lookahead/field_column.h"
#include "lookahead/window_extremes.h"

namespace velt {

namespace {

#if defined(__GNUC__)
#define VELT_INLINE inline __attribute__((always_inline))
#else
#define VELT_INLINE inline
#endif

// The extreme of an earlier and a later part; a tie goes to the later one.
VELT_INLINE float Higher(float earlier, float later) { return earlier > later ? earlier : later; }
VELT_INLINE float Lower(float earlier, float later) { return earlier < later ? earlier : later; }

template <float (*Pick)(float, float)>
int32_t WindowExtremeBlocks(const CalcRecord& r);

VELT_INLINE bool IsNaN(float v) { return v != v; }

// A series with NaNs: every NaN-free stretch by blocks, as if it were the
// whole series, then each window that holds a NaN from the bars after its
// last NaN, in one sweep over the window ends.
template <float (*Pick)(float, float)>
int32_t WindowExtremeAroundNaNs(const CalcRecord& r, const FieldColumn& column, int64_t k) {
  const int64_t last = BarCount(r) - 1;
  for (int64_t s = 0; s <= last;) {
    if (IsNaN(ColumnAt(column, s))) {
      ++s;
      continue;
    }
    int64_t t = s;
    while (t < last && !IsNaN(ColumnAt(column, t + 1))) ++t;
    CalcRecord stretch = r;
    stretch.bars = r.bars + s;
    stretch.extBars = r.extBars != nullptr ? r.extBars + s : nullptr;
    stretch.barCount = static_cast<int32_t>(t - s + 1);
    stretch.result = r.result + s;
    WindowExtremeBlocks<Pick>(stretch);
    s = t + 1;
  }

  // For window i ... e: m is the last NaN at or before e, p the extreme of
  // the bars m + 1 ... e (the NaN itself when m is e).
  float* out = r.result;
  int64_t e = -1;
  int64_t m = -1;
  float p = 0.0f;
  for (int64_t i = 0; i <= last; ++i) {
    const int64_t end = i + k - 1 < last ? i + k - 1 : last;
    while (e < end) {
      ++e;
      const float v = ColumnAt(column, e);
      if (IsNaN(v) || m == e - 1) {
        p = v;
        if (IsNaN(v)) m = e;
      } else {
        p = Pick(p, v);
      }
    }
    if (m >= i) out[i] = p;
  }
  return 0;
}

template <float (*Pick)(float, float)>
int32_t WindowExtremeBlocks(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 4, &code)) return -1;
  FieldColumn column;
  ColumnOfField(r, FieldOfCode(CodeSet::Basic, code), &column);  // always a price
  const int64_t n = IntegerValueOf(r.param2);
  const int64_t count = BarCount(r);
  if (count == 0) return 0;
  const int64_t last = count - 1;
  float* out = r.result;

  // A window longer than the series is the series; one of a bar or none
  // gives each bar its own value.
  const int64_t k = n < count ? n : count;
  if (k <= 1) {
    for (int64_t i = 0; i <= last; ++i) out[i] = ColumnAt(column, i);
    return 0;
  }

  // Blocks [b, b + k - 1]. First the suffix extreme of each bar within its
  // block (cut at the last bar), written to the output.
  bool unordered = false;
  for (int64_t b = (last / k) * k; b >= 0; b -= k) {
    const int64_t e = b + k - 1 < last ? b + k - 1 : last;
    float s = ColumnAt(column, e);
    unordered |= s != s;
    out[e] = s;
    for (int64_t i = e - 1; i >= b; --i) {
      const float v = ColumnAt(column, i);
      unordered |= v != v;
      s = Pick(v, s);
      out[i] = s;
    }
  }
  if (unordered) return WindowExtremeAroundNaNs<Pick>(r, column, k);

  // Then the prefix extreme of each block from its first bar: a window that
  // starts inside the block before it ends at bar j = i + k - 1 of this one.
  for (int64_t b = k; b <= last; b += k) {
    const int64_t stop = b + k - 2 < last ? b + k - 2 : last;
    float p = ColumnAt(column, b);
    for (int64_t j = b;; ++j) {
      out[j - k + 1] = Pick(out[j - k + 1], p);
      if (j == stop) break;
      p = Pick(p, ColumnAt(column, j + 1));
    }
    if (b + k - 1 >= last) {
      // The last block: the windows cut at the last bar that start in the
      // block before take this block's prefix up to the last bar.
      for (int64_t j = stop + 1; j <= last; ++j) p = Pick(p, ColumnAt(column, j));
      for (int64_t i = last - k + 2; i < b; ++i) out[i] = Pick(out[i], p);
    }
  }
  return 0;
}

}  // namespace

int32_t WindowHighest(const CalcRecord& r) {
  return WindowExtremeBlocks<Higher>(r);
}
int32_t WindowLowest(const CalcRecord& r) {
  return WindowExtremeBlocks<Lower>(r);
}

}  // namespace velt

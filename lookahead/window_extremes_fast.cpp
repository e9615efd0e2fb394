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

#include "lookahead/window_extremes.h"

namespace velt {

namespace {

#if defined(__GNUC__)
#define VELT_INLINE inline __attribute__((always_inline))
#else
#define VELT_INLINE inline
#endif

// The extreme of an earlier and a later part; a tie goes to the later one.
template <Extreme kExtreme>
VELT_INLINE float Pick(float earlier, float later) {
  if constexpr (kExtreme == Extreme::Highest) {
    return earlier > later ? earlier : later;
  } else {
    return earlier < later ? earlier : later;
  }
}

VELT_INLINE bool IsNaN(float v) { return v != v; }

// Bars s ... s + count - 1 of `w` as a work of their own.
WindowWork Stretch(const WindowWork& w, int64_t s, int64_t count) {
  WindowWork part = w;
  part.column.base = w.column.base + s * w.column.stride;
  part.count = count;
  part.out = w.out + s;
  return part;
}

// Returns false, its outputs half written, where the series holds a NaN.
template <Extreme kExtreme>
bool BlocksWithoutNaN(const WindowWork& w, int64_t k);

// A series with NaNs: every NaN-free stretch by blocks, as if it were the
// whole series, then each window that holds a NaN from the bars after its
// last NaN, in one sweep over the window ends.
template <Extreme kExtreme>
void BlocksAroundNaNs(const WindowWork& w, int64_t k) {
  const FieldColumn& column = w.column;
  const int64_t last = w.count - 1;
  for (int64_t s = 0; s <= last;) {
    if (IsNaN(ColumnAt(column, s))) {
      ++s;
      continue;
    }
    int64_t t = s;
    while (t < last && !IsNaN(ColumnAt(column, t + 1))) ++t;
    const int64_t length = t - s + 1;
    const WindowWork part = Stretch(w, s, length);
    BlocksWithoutNaN<kExtreme>(part, k < length ? k : length);
    s = t + 1;
  }

  // For window i ... e: m is the last NaN at or before e, p the extreme of
  // the bars m + 1 ... e (the NaN itself when m is e).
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
        p = Pick<kExtreme>(p, v);
      }
    }
    if (m >= i) w.out[i] = p;
  }
}

// Windows of k bars (1 <= k <= count) by blocks [b, b + k - 1].
template <Extreme kExtreme>
bool BlocksWithoutNaN(const WindowWork& w, int64_t k) {
  const FieldColumn& column = w.column;
  const int64_t last = w.count - 1;
  float* out = w.out;
  if (k <= 1) {
    for (int64_t i = 0; i <= last; ++i) out[i] = ColumnAt(column, i);
    return true;
  }

  // First the suffix extreme of each bar within its block (cut at the last
  // bar), written to the output.
  bool unordered = false;
  for (int64_t b = (last / k) * k; b >= 0; b -= k) {
    const int64_t e = b + k - 1 < last ? b + k - 1 : last;
    float s = ColumnAt(column, e);
    unordered |= IsNaN(s);
    out[e] = s;
    for (int64_t i = e - 1; i >= b; --i) {
      const float v = ColumnAt(column, i);
      unordered |= IsNaN(v);
      s = Pick<kExtreme>(v, s);
      out[i] = s;
    }
  }
  if (unordered) return false;

  // Then the prefix extreme of each block from its first bar: a window that
  // starts inside the block before it ends at bar j = i + k - 1 of this one.
  for (int64_t b = k; b <= last; b += k) {
    const int64_t stop = b + k - 2 < last ? b + k - 2 : last;
    float p = ColumnAt(column, b);
    for (int64_t j = b;; ++j) {
      out[j - k + 1] = Pick<kExtreme>(out[j - k + 1], p);
      if (j == stop) break;
      p = Pick<kExtreme>(p, ColumnAt(column, j + 1));
    }
    if (b + k - 1 >= last) {
      // The last block: the windows cut at the last bar that start in the
      // block before take this block's prefix up to the last bar.
      for (int64_t j = stop + 1; j <= last; ++j) p = Pick<kExtreme>(p, ColumnAt(column, j));
      for (int64_t i = last - k + 2; i < b; ++i) out[i] = Pick<kExtreme>(out[i], p);
    }
  }
  return true;
}

}  // namespace

template <Extreme kExtreme>
void WindowsByBlocks(const WindowWork& w) {
  if (w.count == 0) return;
  // A window longer than the series is the series; one of a bar or none
  // gives each bar its own value.
  const int64_t k = w.n < w.count ? (w.n < 1 ? 1 : w.n) : w.count;
  if (!BlocksWithoutNaN<kExtreme>(w, k)) BlocksAroundNaNs<kExtreme>(w, k);
}

template void WindowsByBlocks<Extreme::Highest>(const WindowWork&);
template void WindowsByBlocks<Extreme::Lowest>(const WindowWork&);

}  // namespace velt

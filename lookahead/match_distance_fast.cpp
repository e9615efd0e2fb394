// The match distance without the backward scan of every earlier bar. The
// earlier bars are kept sorted by field B, and for each bar the bars whose B
// lies within the tolerance of its A form one run of that order: the double
// difference A - B only falls as B grows (a rounded difference is monotone),
// so the exact test itself, applied by bisection, finds where the run
// begins and ends. The nearest bar of the run that lies before the current
// bar gives the distance: bars of equal B are sorted by bar number, so in
// each run of equal B it is found by bisection too. A NaN B never matches
// and is left out; a NaN or infinite A matches nothing, and the bisection
// finds an empty run.
//
// The sorted bars are kept in output elements 1 ... last, as bar numbers,
// which the walk overwrites with distances from the last bar down: each
// batch of distances waits in a small buffer until the sorted bars that the
// batch still needed have been compacted below it. Element 0 is never
// touched.

#include <cmath>
#include <cstring>

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"
#include "lookahead/field_column.h"
#include "lookahead/match_distance.h"

namespace velt {

namespace {

constexpr double kMatchTolerance = 0.003;  // as in the backward scan
constexpr int32_t kNearBars = 8;           // tried one by one before the sorted bars
constexpr int32_t kBatch = 1024;           // distances held before they are written
constexpr int32_t kFewBars = 32;           // fewer bars: the backward scan itself

// The output's elements as bar numbers (their bits, not float values).
struct Slots {
  float* base;
  int32_t Get(int32_t k) const {
    int32_t v;
    std::memcpy(&v, base + k, sizeof v);
    return v;
  }
  void Set(int32_t k, int32_t v) const { std::memcpy(base + k, &v, sizeof v); }
};

inline bool Matches(double a, float b) { return std::fabs(a - static_cast<double>(b)) < kMatchTolerance; }

// Sorts slots 0 ... m-1 by field B of the bars they name, and bars of equal
// B by bar number (heap sort: no memory beyond the slots, and no worse than
// m log m).
void SortByField(const Slots& s, const FieldColumn& b, int32_t m) {
  auto less = [&](int32_t x, int32_t y) {
    const float vx = ColumnAt(b, x), vy = ColumnAt(b, y);
    return vx < vy || (!(vy < vx) && x < y);
  };
  auto sift = [&](int32_t root, int32_t end) {
    const int32_t item = s.Get(root);
    for (;;) {
      int32_t child = 2 * root + 1;
      if (child >= end) break;
      if (child + 1 < end && less(s.Get(child), s.Get(child + 1))) ++child;
      if (!less(item, s.Get(child))) break;
      s.Set(root, s.Get(child));
      root = child;
    }
    s.Set(root, item);
  };
  for (int32_t root = m / 2 - 1; root >= 0; --root) sift(root, m);
  for (int32_t end = m - 1; end > 0; --end) {
    const int32_t top = s.Get(0);
    s.Set(0, s.Get(end));
    s.Set(end, top);
    sift(0, end);
  }
}

// The first slot in [0, m) whose bar makes `holds` true, for a `holds` that
// is false then true along the sorted slots.
template <typename Holds>
int32_t FirstHolding(const Slots& s, const FieldColumn& b, int32_t m, Holds holds) {
  int32_t lo = 0, hi = m;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (holds(ColumnAt(b, s.Get(mid)))) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The first slot in [0, m) whose bar number makes `holds` true, for a
// `holds` that is false then true along the slots.
template <typename Holds>
int32_t FirstHolding(const Slots& s, int32_t m, Holds holds) {
  int32_t lo = 0, hi = m;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (holds(s.Get(mid))) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// How many of slots 0 ... m-1 (m > 0) from the first on have a B equal to
// v, the first one's: doubling steps, then bisection, so a run costs the
// logarithm of its own length.
int32_t RunLength(const Slots& s, const FieldColumn& b, int32_t m, float v) {
  int32_t known = 1;  // slots 0 ... known-1 are in the run
  int32_t step = 1;
  while (known + step <= m && ColumnAt(b, s.Get(known + step - 1)) == v) {
    known += step;
    step *= 2;
  }
  const int32_t limit = known + step - 1 < m ? known + step - 1 : m;  // slot `limit` ends it
  return known + FirstHolding(Slots{s.base + known}, b, limit - known,
                              [v](float w) { return w != v; });
}

}  // namespace

int32_t MatchDistanceSorted(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t codeA;
  if (!CodeFromParam(r.param1, 10, &codeA)) return -1;
  FieldColumn a, b;
  const bool hasB = ColumnOfField(r, FieldOfCode(CodeSet::Match, IntegerValueOf(r.param2)), &b);
  ColumnOfField(r, FieldOfCode(CodeSet::Ext, codeA), &a);  // never the date
  const int32_t count = BarCount(r);
  if (!hasB || count < kFewBars) return MatchDistanceLiteral(r);
  const int32_t last = count - 1;

  // Bars 0 ... last-1 with a B that can match, sorted by B, in elements
  // 1 ... last.
  const Slots slots{r.result + 1};
  int32_t m = 0;
  for (int32_t j = 0; j < last; ++j) {
    const float v = ColumnAt(b, j);
    if (v == v) slots.Set(m++, j);
  }
  SortByField(slots, b, m);

  float distances[kBatch];
  for (int32_t hi = last; hi >= 1;) {
    const int32_t lo = hi - kBatch + 1 > 1 ? hi - kBatch + 1 : 1;
    for (int32_t i = hi; i >= lo; --i) {
      const double ai = ColumnAt(a, i);
      int32_t found = -1;
      const int32_t nearEnd = i - kNearBars > 0 ? i - kNearBars : 0;
      for (int32_t j = i - 1; j >= nearEnd; --j) {
        if (Matches(ai, ColumnAt(b, j))) {
          found = j;
          break;
        }
      }
      if (found < 0 && nearEnd > 0) {
        // The run of sorted bars within the tolerance: A - B below it from
        // its first bar on, and no longer above minus it after its last.
        const int32_t first = FirstHolding(
            slots, b, m, [ai](float v) { return ai - static_cast<double>(v) < kMatchTolerance; });
        const int32_t end = first + FirstHolding(Slots{slots.base + first}, b, m - first, [ai](float v) {
                              return !(ai - static_cast<double>(v) > -kMatchTolerance);
                            });
        // Each run of equal B holds its bars in order: the last one before
        // bar i is found by bisection.
        for (int32_t k = first; k < end;) {
          const float v = ColumnAt(b, slots.Get(k));
          const Slots run{slots.base + k};
          const int32_t length = RunLength(run, b, end - k, v);
          const int32_t before = FirstHolding(run, length, [i](int32_t j) { return j >= i; });
          if (before > 0 && run.Get(before - 1) > found) found = run.Get(before - 1);
          k += length;
        }
      }
      distances[hi - i] = found < 0 ? 0.0f : static_cast<float>(i - found);
    }
    // The next batch needs only bars before lo - 1, which then lie in
    // elements 1 ... lo - 1, below the batch.
    int32_t kept = 0;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t j = slots.Get(k);
      if (j < lo - 1) slots.Set(kept++, j);
    }
    m = kept;
    for (int32_t i = hi; i >= lo; --i) r.result[i] = distances[hi - i];
    hi = lo - 1;
  }
  return 0;
}

}  // namespace velt

// The match distance with the earlier bars' numbers alone sorted by field
// B, in the output: no memory beyond it, for series longer than the keys'
// scratch area takes and for calls that find every scratch area taken.
//
// Invariant: before the walk reaches bar i, output elements 1 ... m hold
// the numbers of every earlier bar j (j < the current batch's first bar - 1,
// B not NaN) that a later bar may still match, sorted by (B(j), j). For bar
// i, the bars from the first whose A(i) - B is below the tolerance up to the
// first whose A(i) - B is no longer above minus the tolerance are the
// candidates, both ends found by bisection with the exact test on B read
// through the bar numbers; in each stretch of one B the bar numbers ascend,
// so the last one before i is found by bisection too.
//
// Three bars, B = A = the close: 5.000, 7.000, 5.002 (and kMatchNearBars
// taken as 0 for the example). Sorted: bar 0 (5.000), bar 1 (7.000), in
// elements 1 and 2. Bar 2: A = 5.002; the first bar whose 5.002 - B is
// below 0.003 is bar 0 (0.002), the first no longer above -0.003 is bar 1
// (-1.998), so the candidates are bar 0 alone: distance 2. Bar 1: A = 7.000;
// the candidates start at bar 1, which is not before bar 1: 0.
//
// The sort is a heap sort of the bar numbers by (B, bar number): no memory
// beyond the elements, and no worse than m log m.

#include "lookahead/bisection.h"
#include "lookahead/match_distance_fast.h"

namespace velt {

namespace {

// Sorts slots 0 ... m-1 by field B of the bars they name, and bars of equal
// B by bar number.
void HeapSortByField(const Slots& s, const FloatColumn& b, int32_t m) {
  auto less = [&](int32_t x, int32_t y) {
    const float vx = ValueAt(b, x), vy = ValueAt(b, y);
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

// The sorted earlier bars as the walk asks for them.
class SortedBars {
 public:
  explicit SortedBars(const MatchWork& w) : b_(w.b), slots_{w.out + 1} {
    const int32_t last = w.count - 1;
    for (int32_t j = 0; j < last; ++j) {
      const float v = ValueAt(b_, j);
      if (v == v) slots_.Set(m_++, j);
    }
    HeapSortByField(slots_, b_, m_);
  }

  int32_t Nearest(int32_t i, double a) const {
    const ToleranceTests t{a};
    const int32_t first = FirstWhere(m_, [&](int32_t k) { return t.AtOrAboveLowEnd(B(k)); });
    const int32_t end =
        first + FirstWhere(m_ - first, [&](int32_t k) { return t.AboveHighEnd(B(first + k)); });
    int32_t found = -1;
    for (int32_t k = first; k < end;) {
      const float v = B(k);
      const int32_t stretch = RunFromFirst(end - k, [&](int32_t p) { return B(k + p) == v; });
      const int32_t before = slots_.From(k).FirstNotBefore(stretch, i);
      if (before > 0 && slots_.Get(k + before - 1) > found) found = slots_.Get(k + before - 1);
      k += stretch;
    }
    return found;
  }

  void KeepBefore(int32_t bar) {
    int32_t kept = 0;
    for (int32_t k = 0; k < m_; ++k) {
      const int32_t j = slots_.Get(k);
      if (j < bar) slots_.Set(kept++, j);
    }
    m_ = kept;
  }

 private:
  float B(int32_t k) const { return ValueAt(b_, slots_.Get(k)); }

  FloatColumn b_;
  Slots slots_;
  int32_t m_ = 0;
};

}  // namespace

void MatchBySortedBars(const MatchWork& w) {
  SortedBars sorted(w);
  WalkInBatches(w, sorted);
}

}  // namespace velt

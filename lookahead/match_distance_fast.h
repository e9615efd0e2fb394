// The match distance without the backward scan of every earlier bar: what
// both ways of it share.
//
// The earlier bars are kept sorted by field B, and for each bar the bars
// whose B lies within the tolerance of its A form one run of that order:
// the double difference A - B only falls as B grows (a rounded difference
// is monotone), so the exact test itself, applied by bisection, finds where
// the run begins and ends. The nearest bar of the run that lies before the
// current bar gives the distance: bars of equal B are sorted by bar number,
// so in each stretch of equal B it is found by bisection too. A NaN B never
// matches and is left out; a NaN or infinite A matches nothing, and the
// bisection finds an empty run.
//
// The sorted bar numbers are kept in output elements 1 ... last, which the
// walk overwrites with distances from the last bar down: each batch of
// distances waits in a buffer on the stack until the sorted bars that the
// batch still needed have been dropped from the elements below it. Element
// 0 is never touched.
//
// Two ways differ in how the sorted bars are searched:
//  - match_distance_fast_keys.cpp: beside the bar numbers, their B as
//    order-preserving keys in a scratch area, so that every search reads one
//    array straight (up to kMostKeys earlier bars, and a free area);
//  - match_distance_fast_slots.cpp: the bar numbers alone, each search
//    reading B through them (any length, no memory beyond the output).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/regime_edge.h"
#include "lookahead/match_distance.h"

namespace velt {

// Where the ways change: fewer bars than kMatchFewBars take the backward
// scan; the kMatchNearBars bars before each bar are tried one by one before
// the sorted bars; distances are written kMatchBatch at a time; the keys
// take up to kMostKeys earlier bars.
inline constexpr int32_t kMatchFewBars = 32;
inline constexpr int32_t kMatchNearBars = 8;
inline constexpr int32_t kMatchBatch = 1024;
inline constexpr int32_t kMostKeys = 40960;

// Regime edges (bar counts; fewer where some B is NaN): the fewest bars for
// the sorted bars, the first bar of a second and of a third batch; the
// keys' sort at once (up to a third of the area), in parts (up to four
// fifths), by heap beyond; the room for the summary of every 16th key; the
// most bars the keys take.
inline constexpr RegimeEdge MatchDistanceEdges[] = {
    {.bars = kMatchFewBars},     {.bars = kMatchBatch + 1},       {.bars = 2 * kMatchBatch + 1},
    {.bars = kMostKeys / 3 + 1}, {.bars = kMostKeys * 4 / 5 + 1}, {.bars = kMostKeys * 16 / 17 + 1},
    {.bars = kMostKeys + 1},
};

inline bool Matches(double a, float b) {
  return std::fabs(a - static_cast<double>(b)) < kMatchTolerance;
}

// Output elements as bar numbers (their bits, not float values).
struct Slots {
  float* base;
  int32_t Get(int32_t k) const {
    int32_t v;
    std::memcpy(&v, base + k, sizeof v);
    return v;
  }
  void Set(int32_t k, int32_t v) const { std::memcpy(base + k, &v, sizeof v); }
  Slots From(int32_t k) const { return Slots{base + k}; }

  // The first of slots 0 ... m-1 (bar numbers ascending) whose bar is not
  // before bar i, or m (a bisection without branches on the bar numbers).
  int32_t FirstNotBefore(int32_t m, int32_t i) const {
    int32_t at = 0;
    int32_t len = m;
    while (len > 1) {
      const int32_t half = len / 2;
      at = Get(at + half - 1) < i ? at + half : at;
      len -= half;
    }
    return at + static_cast<int32_t>(len == 1 && Get(at) < i);
  }
};

// The sorted bars within the tolerance of `a` run from the first whose
// A - B is below the tolerance to the first whose A - B is no longer above
// minus the tolerance (tests on B, as floats).
struct ToleranceTests {
  double a;
  bool AtOrAboveLowEnd(float b) const { return a - static_cast<double>(b) < kMatchTolerance; }
  bool AboveHighEnd(float b) const { return !(a - static_cast<double>(b) > -kMatchTolerance); }
};

// The walk shared by both ways: bars from the last down to 1, in batches of
// kMatchBatch. For each bar the near bars are tested first, every one (no
// branch on the outcome), the nearest match kept; only where none matches
// and there are earlier bars is `sorted.Nearest(i, a)` asked for the
// nearest earlier bar within the tolerance (-1 for none). After a batch,
// `sorted.KeepBefore(j)` drops every sorted bar from j on, which the
// following batches never need, so that the elements of the batch are free
// for its distances.
template <typename Sorted>
void WalkInBatches(const MatchWork& w, Sorted& sorted) {
  const int32_t last = w.count - 1;
  float distances[kMatchBatch];
  for (int32_t hi = last; hi >= 1;) {
    const int32_t lo = hi - kMatchBatch + 1 > 1 ? hi - kMatchBatch + 1 : 1;
    for (int32_t i = hi; i >= lo; --i) {
      const double a = ValueAt(w.a, i);
      int32_t found = -1;
      const int32_t nearEnd = i - kMatchNearBars > 0 ? i - kMatchNearBars : 0;
      for (int32_t j = nearEnd; j < i; ++j) found = Matches(a, ValueAt(w.b, j)) ? j : found;
      if (found < 0 && nearEnd > 0) found = sorted.Nearest(i, a);
      distances[hi - i] = found < 0 ? 0.0f : static_cast<float>(i - found);
    }
    // The next batch needs only bars before lo - 1, which then lie in
    // elements 1 ... lo - 1, below the batch.
    sorted.KeepBefore(lo - 1);
    for (int32_t i = hi; i >= lo; --i) w.out[i] = distances[hi - i];
    hi = lo - 1;
  }
}

// The keys of up to kMostKeys earlier bars, and the counts of their radix
// sort's digits: a scratch area's worth.
inline constexpr int32_t kKeyDigitBits = 11;
struct SortedKeys {
  uint32_t keys[kMostKeys];
  uint32_t digitCounts[1u << kKeyDigitBits];
};

// Both ways, for at least kMatchFewBars bars and a field B: the keyed one
// for at most kMostKeys + 1 bars.
void MatchBySortedKeys(const MatchWork& w, SortedKeys& scratch);  // match_distance_fast_keys.cpp
void MatchBySortedBars(const MatchWork& w);                       // match_distance_fast_slots.cpp

}  // namespace velt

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
#include <cstddef>
#include <cstring>
#include <utility>

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/float_key.h"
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

constexpr int32_t kMostKeys = 40960;  // bars whose keys fit on the stack (160 KB)

// Keys of the (never NaN) values the sort and the searches work on.
inline uint32_t KeyOf(float v) { return OrderedKeyOf(v); }
inline float ValueOfKey(uint32_t k) { return ValueOfOrderedKey(k); }

// Sorts the pairs (keys[k], slot k) by key and, for equal keys, by bar
// number (heap sort on the two arrays: no memory beyond them).
void SortByKey(uint32_t* keys, const Slots& s, int32_t m) {
  auto pair = [&](int32_t k) {
    return (static_cast<uint64_t>(keys[k]) << 32) | static_cast<uint32_t>(s.Get(k));
  };
  auto put = [&](int32_t k, uint64_t x) {
    keys[k] = static_cast<uint32_t>(x >> 32);
    s.Set(k, static_cast<int32_t>(static_cast<uint32_t>(x)));
  };
  auto sift = [&](int32_t root, int32_t end) {
    const uint64_t item = pair(root);
    for (;;) {
      int32_t child = 2 * root + 1;
      if (child >= end) break;
      uint64_t larger = pair(child);
      if (child + 1 < end) {
        const uint64_t other = pair(child + 1);
        if (larger < other) {
          ++child;
          larger = other;
        }
      }
      if (!(item < larger)) break;
      put(root, larger);
      root = child;
    }
    put(root, item);
  };
  for (int32_t root = m / 2 - 1; root >= 0; --root) sift(root, m);
  for (int32_t end = m - 1; end > 0; --end) {
    const uint64_t top = pair(0);
    put(0, pair(end));
    put(end, top);
    sift(0, end);
  }
}

constexpr uint32_t kLowestKey = 0x007fffffu;   // -infinity
constexpr uint32_t kHighestKey = 0xff800000u;  // +infinity

// The first key from kLowestKey to kHighestKey whose value makes `holds`
// true (kHighestKey + 1 for none), for a `holds` that is false then true as
// the value grows. The key of `guess` is usually within a step of it: where
// the test changes between two keys below and two above, the three tests
// between find it; else a bisection of all keys.
template <typename Holds>
inline uint32_t FirstKeyWhere(double guess, Holds holds) {
  auto at = [&](uint32_t k) { return holds(ValueOfKey(k)); };
  if (guess == guess) {
    uint32_t k = KeyOf(static_cast<float>(guess));
    k = k < kLowestKey + 2 ? kLowestKey + 2 : k > kHighestKey - 2 ? kHighestKey - 2 : k;
    if (!at(k - 2) && at(k + 2)) return k - 1 + !at(k - 1) + !at(k) + !at(k + 1);
  }
  uint32_t lo = kLowestKey, hi = kHighestKey + 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (at(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Sorts the pairs (keys[k], bars[k]) by key, keeping the order of equal keys,
// with 2m words of `spare`: a least-significant-digit radix sort in three
// passes of 11 bits, a pass whose digit is the same for every key skipped.
void RadixSortPairs(uint32_t* keys, uint32_t* bars, int32_t m, uint32_t* spare) {
  constexpr int kDigitBits = 11;
  constexpr uint32_t kBuckets = 1u << kDigitBits;
  uint32_t* fromKeys = keys;
  uint32_t* fromBars = bars;
  uint32_t* toKeys = spare;
  uint32_t* toBars = spare + m;
  uint32_t next[kBuckets];
  for (int shift = 0; shift < 32; shift += kDigitBits) {
    std::memset(next, 0, sizeof next);
    for (int32_t k = 0; k < m; ++k) ++next[(fromKeys[k] >> shift) & (kBuckets - 1)];
    if (next[(fromKeys[0] >> shift) & (kBuckets - 1)] == static_cast<uint32_t>(m)) continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < kBuckets; ++d) {
      const uint32_t here = next[d];
      next[d] = sum;
      sum += here;
    }
    for (int32_t k = 0; k < m; ++k) {
      const uint32_t key = fromKeys[k];
      const uint32_t to = next[(key >> shift) & (kBuckets - 1)]++;
      toKeys[to] = key;
      toBars[to] = fromBars[k];
    }
    std::swap(fromKeys, toKeys);
    std::swap(fromBars, toBars);
  }
  if (fromKeys != keys) {
    std::memcpy(keys, fromKeys, static_cast<size_t>(m) * sizeof *keys);
    std::memcpy(bars, fromBars, static_cast<size_t>(m) * sizeof *bars);
  }
}

// Sorts the pairs (keys[k], slot k), k < m, by key and, for equal keys, by
// bar number (they come in ascending order), with keys[m ... kMostKeys-1]
// as spare: parts of the pairs as long as the spare takes are radix-sorted
// one after the other, each merged from the back into the sorted ones before
// it (the part moved into the spare; on equal keys its pairs, the later
// bars, go last). Where that takes more than eight parts, a heap sort.
void SortPairs(uint32_t* keys, const Slots& s, int32_t m) {
  uint32_t* bars = reinterpret_cast<uint32_t*>(s.base);
  uint32_t* spare = keys + m;
  const int32_t part = (kMostKeys - m) / 2;
  if (m <= part) {
    if (m > 0) RadixSortPairs(keys, bars, m, spare);
    return;
  }
  if (part < m / 8) {
    SortByKey(keys, s, m);
    return;
  }
  RadixSortPairs(keys, bars, part, spare);
  for (int32_t start = part; start < m; start += part) {
    const int32_t length = m - start < part ? m - start : part;
    RadixSortPairs(keys + start, bars + start, length, spare);
    uint32_t* rightKeys = spare;
    uint32_t* rightBars = spare + length;
    std::memcpy(rightKeys, keys + start, static_cast<size_t>(length) * sizeof *keys);
    std::memcpy(rightBars, bars + start, static_cast<size_t>(length) * sizeof *bars);
    int32_t l = start - 1, r = length - 1, o = start + length - 1;
    while (r >= 0 && l >= 0) {
      if (keys[l] > rightKeys[r]) {
        keys[o] = keys[l];
        bars[o--] = bars[l--];
      } else {
        keys[o] = rightKeys[r];
        bars[o--] = rightBars[r--];
      }
    }
    for (; r >= 0; --r, --o) {
      keys[o] = rightKeys[r];
      bars[o] = rightBars[r];
    }
  }
}

// The first place in [0, m) whose key is not below k, or m (no branches on
// the keys).
inline int32_t FirstNotBelow(const uint32_t* keys, int32_t m, uint32_t k) {
  int32_t base = 0;
  int32_t len = m;
  while (len > 1) {
    const int32_t half = len / 2;
    base = keys[base + half - 1] < k ? base + half : base;
    len -= half;
  }
  return base + static_cast<int32_t>(len == 1 && keys[base] < k);
}

// Every kBlock-th key of the sorted keys (the last of each whole block), so
// that a search takes the few steps among them and then counts the keys
// below the one sought in one block, all compared at once. `blocks` -1: no
// summary, the search bisects all keys.
constexpr int32_t kBlock = 16;

struct Summary {
  uint32_t* lasts;
  int32_t blocks;
};

inline void Summarise(const uint32_t* keys, int32_t m, const Summary& s) {
  for (int32_t t = 0; t < m / kBlock; ++t) s.lasts[t] = keys[t * kBlock + kBlock - 1];
}

inline int32_t FirstNotBelow(const uint32_t* keys, int32_t m, uint32_t k, const Summary& s) {
  if (s.blocks < 0) return FirstNotBelow(keys, m, k);
  const int32_t t = FirstNotBelow(s.lasts, m / kBlock, k);
  const int32_t from = t * kBlock;
  const int32_t length = m - from < kBlock ? m - from : kBlock;
  int32_t below = 0;
  if (length == kBlock) {
    for (int32_t q = 0; q < kBlock; ++q) below += keys[from + q] < k;
  } else {
    for (int32_t q = 0; q < length; ++q) below += keys[from + q] < k;
  }
  return from + below;
}

// How many of keys[0 ... m-1] (m > 0) from the first on equal the first:
// doubling steps, then bisection, so a run costs the logarithm of its own
// length.
inline int32_t RunLength(const uint32_t* keys, int32_t m) {
  const uint32_t key = keys[0];
  int32_t known = 1;  // keys 0 ... known-1 are in the run
  int32_t step = 1;
  while (known + step <= m && keys[known + step - 1] == key) {
    known += step;
    step *= 2;
  }
  const int32_t limit = known + step - 1 < m ? known + step - 1 : m;  // key `limit` ends it
  return known + FirstNotBelow(keys + known, limit - known, key + 1);
}

// The same for the bar numbers in slots 0 ... m-1.
inline int32_t FirstNotBefore(const Slots& s, int32_t m, int32_t i) {
  int32_t base = 0;
  int32_t len = m;
  while (len > 1) {
    const int32_t half = len / 2;
    base = s.Get(base + half - 1) < i ? base + half : base;
    len -= half;
  }
  return base + static_cast<int32_t>(len == 1 && s.Get(base) < i);
}

// The distances where the keys of the earlier bars fit on the stack: the
// keys in their sorted order there, the bar numbers in the same order in
// output elements 1 ... last, so that every bisection reads one array
// straight.
int32_t MatchDistanceKeyed(const CalcRecord& r, const FieldColumn& a, const FieldColumn& b) {
  const int32_t last = BarCount(r) - 1;
  const Slots slots{r.result + 1};
  uint32_t keys[kMostKeys];
  int32_t m = 0;
  for (int32_t j = 0; j < last; ++j) {
    const float v = ColumnAt(b, j);
    if (v == v) {
      keys[m] = KeyOf(v);
      slots.Set(m++, j);
    }
  }
  SortPairs(keys, slots, m);
  // Behind the keys, where there is room: every kBlock-th key, the last of
  // each block, for the first steps of the search.
  const bool summarised = m + m / kBlock <= kMostKeys;
  const Summary summary{keys + m, summarised ? m / kBlock : -1};
  if (summarised) Summarise(keys, m, summary);

  float distances[kBatch];
  for (int32_t hi = last; hi >= 1;) {
    const int32_t lo = hi - kBatch + 1 > 1 ? hi - kBatch + 1 : 1;
    for (int32_t i = hi; i >= lo; --i) {
      const double ai = ColumnAt(a, i);
      int32_t found = -1;
      const int32_t nearEnd = i - kNearBars > 0 ? i - kNearBars : 0;
      // Every near bar tested (no branch on the outcome), the nearest
      // match kept.
      for (int32_t j = nearEnd; j < i; ++j) found = Matches(ai, ColumnAt(b, j)) ? j : found;
      if (found < 0 && nearEnd > 0) {
        // The keys within the tolerance: from the first whose A - B is
        // below it to the first whose A - B is no longer above minus it.
        const uint32_t lowKey = FirstKeyWhere(ai - kMatchTolerance, [ai](float v) {
          return ai - static_cast<double>(v) < kMatchTolerance;
        });
        const uint32_t endKey = FirstKeyWhere(ai + kMatchTolerance, [ai](float v) {
          return !(ai - static_cast<double>(v) > -kMatchTolerance);
        });
        // In each run of one key the bar numbers ascend: the last one before
        // bar i is found by bisection.
        for (int32_t k = lowKey < endKey ? FirstNotBelow(keys, m, lowKey, summary) : m;
             k < m && keys[k] < endKey;) {
          const int32_t runEnd = k + RunLength(keys + k, m - k);
          const int32_t before = k + FirstNotBefore(Slots{slots.base + k}, runEnd - k, i);
          if (before > k && slots.Get(before - 1) > found) found = slots.Get(before - 1);
          k = runEnd;
        }
      }
      distances[hi - i] = found < 0 ? 0.0f : static_cast<float>(i - found);
    }
    // The next batch needs only bars before lo - 1, which then lie in
    // elements 1 ... lo - 1, below the batch.
    int32_t kept = 0;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t j = slots.Get(k);
      if (j < lo - 1) {
        keys[kept] = keys[k];
        slots.Set(kept++, j);
      }
    }
    m = kept;
    if (summarised) Summarise(keys, m, summary);
    for (int32_t i = hi; i >= lo; --i) r.result[i] = distances[hi - i];
    hi = lo - 1;
  }
  return 0;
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
  if (last <= kMostKeys) return MatchDistanceKeyed(r, a, b);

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

// The match distance with the earlier bars' field B as sorted keys in a
// scratch area, beside their bar numbers in the output.
//
// Invariant: before the walk reaches bar i, places 0 ... m-1 hold every
// earlier bar j (j < the current batch's first bar - 1, B not NaN) that a
// later bar may still match, sorted by (key of B, j): keys[p] in the scratch
// area, j in output element 1 + p. keys[m ...] hold every kKeyBlock-th key
// (the last key of each whole block of places), for the first steps of a
// search. For bar i, the keys from the lowest whose B can lie within the
// tolerance of A(i) up to the first beyond it are the candidates; in each
// stretch of one key the bar numbers ascend, so the last one before i is
// found by bisection, and the greatest of those over the stretches is the
// nearest match.
//
// Three bars, B = A = the close: 5.000, 7.000, 5.002 (and kMatchNearBars
// taken as 0 for the example). Keys sorted: (key 5.000, bar 0), (key
// 7.000, bar 1); output elements 1 and 2 hold bar numbers 0 and 1. Bar 2:
// A = 5.002; the lowest key within the tolerance is that of the float
// nearest 4.999 that passes the exact test, the end the first key above
// 5.005 that fails it; the candidates are place 0 (key 5.000, bar 0):
// distance 2 - 0 = 2. Bar 1: A = 7.000, no key within the tolerance before
// bar 1: 0. Elements 1 and 2 then become 0 and 2 once the batch is done.
//
// The sort: a least-significant-digit radix sort of (key, bar) pairs in
// 11-bit digits, with the rest of the keys' area as the spare room it
// needs; where the earlier bars take more than a third of the area, parts
// as long as the spare room are sorted one after the other and merged from
// the back, and where that would take more than eight parts, a heap sort
// of the pairs (no spare room at all).

#include <cstddef>
#include <cstring>
#include <utility>

#include "lookahead/bisection.h"
#include "lookahead/float_key.h"
#include "lookahead/match_distance_fast.h"

namespace velt {

namespace {

constexpr uint32_t kKeyBuckets = 1u << kKeyDigitBits;
constexpr int32_t kKeyBlock = 16;  // keys compared at once at a search's end

// Sorts the pairs (keys[k], slot k) by key and, for equal keys, by bar
// number (heap sort on the two arrays: no memory beyond them).
void HeapSortPairs(uint32_t* keys, const Slots& s, int32_t m) {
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

// Sorts the pairs (keys[k], bars[k]) by key, keeping the order of equal keys,
// with 2m words of `spare`: a least-significant-digit radix sort in three
// passes of 11 bits, a pass whose digit is the same for every key skipped.
void RadixSortPairs(uint32_t* keys, uint32_t* bars, int32_t m, uint32_t* spare, uint32_t* next) {
  uint32_t* fromKeys = keys;
  uint32_t* fromBars = bars;
  uint32_t* toKeys = spare;
  uint32_t* toBars = spare + m;
  for (int shift = 0; shift < 32; shift += kKeyDigitBits) {
    std::memset(next, 0, kKeyBuckets * sizeof *next);
    for (int32_t k = 0; k < m; ++k) ++next[(fromKeys[k] >> shift) & (kKeyBuckets - 1)];
    if (next[(fromKeys[0] >> shift) & (kKeyBuckets - 1)] == static_cast<uint32_t>(m)) continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < kKeyBuckets; ++d) {
      const uint32_t here = next[d];
      next[d] = sum;
      sum += here;
    }
    for (int32_t k = 0; k < m; ++k) {
      const uint32_t key = fromKeys[k];
      const uint32_t to = next[(key >> shift) & (kKeyBuckets - 1)]++;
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
void SortPairs(SortedKeys& scratch, const Slots& s, int32_t m) {
  uint32_t* keys = scratch.keys;
  uint32_t* bars = reinterpret_cast<uint32_t*>(s.base);
  uint32_t* spare = keys + m;
  const int32_t part = (kMostKeys - m) / 2;
  if (m <= part) {
    if (m > 0) RadixSortPairs(keys, bars, m, spare, scratch.digitCounts);
    return;
  }
  if (part < m / 8) {
    HeapSortPairs(keys, s, m);
    return;
  }
  RadixSortPairs(keys, bars, part, spare, scratch.digitCounts);
  for (int32_t start = part; start < m; start += part) {
    const int32_t length = m - start < part ? m - start : part;
    RadixSortPairs(keys + start, bars + start, length, spare, scratch.digitCounts);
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

// The sorted earlier bars as the walk asks for them.
class KeyedBars {
 public:
  KeyedBars(const MatchWork& w, SortedKeys& scratch) : keys_(scratch.keys), slots_{w.out + 1} {
    const int32_t last = w.count - 1;
    for (int32_t j = 0; j < last; ++j) {
      const float v = ValueAt(w.b, j);
      if (v == v) {
        keys_[m_] = OrderedKeyOf(v);
        slots_.Set(m_++, j);
      }
    }
    SortPairs(scratch, slots_, m_);
    // Behind the keys, where there is room: the last key of each block.
    summarised_ = m_ + m_ / kKeyBlock <= kMostKeys;
    Summarise();
  }

  int32_t Nearest(int32_t i, double a) const {
    const ToleranceTests t{a};
    const uint32_t lowKey =
        FirstKeyWhere(a - kMatchTolerance, [&t](float v) { return t.AtOrAboveLowEnd(v); });
    const uint32_t endKey =
        FirstKeyWhere(a + kMatchTolerance, [&t](float v) { return t.AboveHighEnd(v); });
    int32_t found = -1;
    for (int32_t k = lowKey < endKey ? FirstPlaceNotBelow(lowKey) : m_;
         k < m_ && keys_[k] < endKey;) {
      const int32_t stretchEnd = k + EqualKeysFrom(k);
      const int32_t before = k + slots_.From(k).FirstNotBefore(stretchEnd - k, i);
      if (before > k && slots_.Get(before - 1) > found) found = slots_.Get(before - 1);
      k = stretchEnd;
    }
    return found;
  }

  void KeepBefore(int32_t bar) {
    int32_t kept = 0;
    for (int32_t k = 0; k < m_; ++k) {
      const int32_t j = slots_.Get(k);
      if (j < bar) {
        keys_[kept] = keys_[k];
        slots_.Set(kept++, j);
      }
    }
    m_ = kept;
    Summarise();
  }

 private:
  void Summarise() {
    if (!summarised_) return;
    uint32_t* lasts = keys_ + m_;
    for (int32_t t = 0; t < m_ / kKeyBlock; ++t) lasts[t] = keys_[t * kKeyBlock + kKeyBlock - 1];
  }

  // The first place whose key is not below k, or m: a few steps among the
  // blocks' last keys, then the keys below k in one block counted all at
  // once (a bisection of every key where there is no summary).
  int32_t FirstPlaceNotBelow(uint32_t k) const {
    const auto m = static_cast<uint32_t>(m_);
    if (!summarised_) return static_cast<int32_t>(FirstNotBelow(keys_, m, k));
    const uint32_t from = FirstNotBelow(keys_ + m, m / kKeyBlock, k) * kKeyBlock;
    const uint32_t length = m - from < kKeyBlock ? m - from : kKeyBlock;
    uint32_t below = 0;
    if (length == kKeyBlock) {
      for (uint32_t q = 0; q < kKeyBlock; ++q) below += keys_[from + q] < k;
    } else {
      for (uint32_t q = 0; q < length; ++q) below += keys_[from + q] < k;
    }
    return static_cast<int32_t>(from + below);
  }

  // How many places from k on (k < m) hold k's key: doubling steps, then
  // bisection, so that a stretch costs the logarithm of its own length.
  int32_t EqualKeysFrom(int32_t k) const {
    const uint32_t* keys = keys_ + k;
    const int32_t m = m_ - k;
    const uint32_t key = keys[0];
    int32_t known = 1;
    int32_t step = 1;
    while (known + step <= m && keys[known + step - 1] == key) {
      known += step;
      step *= 2;
    }
    const int32_t limit = known + step - 1 < m ? known + step - 1 : m;
    return known + static_cast<int32_t>(
                       FirstNotBelow(keys + known, static_cast<uint32_t>(limit - known), key + 1));
  }

  uint32_t* keys_;
  Slots slots_;
  int32_t m_ = 0;
  bool summarised_ = false;
};

}  // namespace

void MatchBySortedKeys(const MatchWork& w, SortedKeys& scratch) {
  KeyedBars sorted(w, scratch);
  WalkInBatches(w, sorted);
}

}  // namespace velt

// The zone count with the N earlier bars' closes and opens kept sorted as
// they slide, instead of testing every one of them again for every bar.
//
// Whether a price p counts depends on d = ref - p formed in double, which
// falls as p grows (a rounded difference is monotone): "d not above T" holds
// from some price on, "d not below 0" up to ref, and a NaN p always counts.
// So the prices that count are one run of the sorted window plus its NaNs.
// The run's lower end is found on the floats themselves, by the exact test
// at neighbouring floats of ref - T (or by bisection of all floats where
// that guess is off), so every count is exactly that of the tests one by one.

#include <algorithm>
#include <cstring>

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/zone_counts.h"

namespace velt {

namespace {

constexpr int32_t kFewBars = 128;           // shorter windows: the tests one by one
constexpr int32_t kMostBars = 2048;         // longer windows: likewise (2N keys on the stack)
constexpr uint32_t kLowestKey = 0x007fffffu;   // -infinity
constexpr uint32_t kHighestKey = 0xff800000u;  // +infinity
constexpr uint32_t kNaNKey = 0xffffffffu;      // every NaN

// A key whose order is the order of the values: zeros of both signs share
// one key, every NaN has the key above +infinity.
inline uint32_t KeyOf(float v) {
  if (v != v) return kNaNKey;
  if (v == 0.0f) return 0x80000000u;
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The float of a key from kLowestKey to kHighestKey.
inline float ValueOfKey(uint32_t k) {
  const uint32_t b = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// "d not above the depth" for the price of key k.
inline bool NotAboveDepth(double ref, double depth, uint32_t k) {
  return !(ref - static_cast<double>(ValueOfKey(k)) > depth);
}

// The first key in [lo, hi) whose price is not above the depth, or hi.
uint32_t FirstNotAbove(double ref, double depth, uint32_t lo, uint32_t hi) {
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (NotAboveDepth(ref, depth, mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The lowest key of the zone, or kHighestKey + 1 where no price lies in it.
uint32_t ZoneFloor(double ref, double depth) {
  const double guess = ref - depth;
  if (guess == guess) {
    uint32_t k = KeyOf(static_cast<float>(guess));
    k = std::clamp(k, kLowestKey, kHighestKey);
    const uint32_t below = k - std::min<uint32_t>(8, k - kLowestKey);
    const uint32_t above = k + std::min<uint32_t>(8, kHighestKey - k);
    if (!NotAboveDepth(ref, depth, below) && NotAboveDepth(ref, depth, above)) {
      return FirstNotAbove(ref, depth, below + 1, above);
    }
  }
  return FirstNotAbove(ref, depth, kLowestKey, kHighestKey + 1);
}

// Replaces one occurrence of `out` by `in` in the sorted keys.
void Replace(uint32_t* keys, int32_t size, uint32_t out, uint32_t in) {
  uint32_t* at = std::lower_bound(keys, keys + size, out);
  if (in >= out) {
    uint32_t* to = std::upper_bound(at + 1, keys + size, in);
    std::memmove(at, at + 1, static_cast<size_t>(to - at - 1) * sizeof *keys);
    to[-1] = in;
  } else {
    uint32_t* to = std::upper_bound(keys, at, in);
    std::memmove(to + 1, to, static_cast<size_t>(at - to) * sizeof *keys);
    *to = in;
  }
}

}  // namespace

int32_t ZoneCountSorted(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n < kFewBars || n > kMostBars) return ZoneCountLiteral(r);
  const double depth = r.param2[0];
  const int32_t last = BarCount(r) - 1;
  if (last <= n) return 0;

  // The closes and opens of bars i-N ... i-1, sorted, for i = last first.
  uint32_t keys[2 * kMostBars];
  const int32_t size = 2 * n;
  int32_t nans = 0;
  for (int32_t j = last - n, k = 0; j < last; ++j) {
    keys[k++] = KeyOf(r.bars[j].close);
    keys[k++] = KeyOf(r.bars[j].open);
  }
  std::sort(keys, keys + size);
  nans = static_cast<int32_t>(keys + size - std::upper_bound(keys, keys + size, kHighestKey));

  for (int32_t i = last;; --i) {
    const float refValue = r.bars[i].close;
    int32_t hits = size;  // a NaN close: every difference is NaN
    if (refValue == refValue) {
      const double ref = refValue;
      const uint32_t floor = ZoneFloor(ref, depth);
      const uint32_t ceiling = KeyOf(refValue);  // "d not below 0": p up to ref
      hits = nans;
      if (floor <= ceiling) {
        hits += static_cast<int32_t>(std::upper_bound(keys, keys + size, ceiling) -
                                     std::lower_bound(keys, keys + size, floor));
      }
    }
    r.result[i] = static_cast<float>(hits);
    if (i == n + 1) break;
    // Slide: bar i-1 leaves the window, bar i-1-N enters it.
    const Bar& leaving = r.bars[i - 1];
    const Bar& entering = r.bars[i - 1 - n];
    const uint32_t outKeys[2] = {KeyOf(leaving.close), KeyOf(leaving.open)};
    const uint32_t inKeys[2] = {KeyOf(entering.close), KeyOf(entering.open)};
    for (int e = 0; e < 2; ++e) {
      nans += (inKeys[e] == kNaNKey) - (outKeys[e] == kNaNKey);
      Replace(keys, size, outKeys[e], inKeys[e]);
    }
  }
  return 0;
}

}  // namespace velt

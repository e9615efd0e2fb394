// The sorts of the zone counts' items (item_sort.h).

#include "lookahead/item_sort.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {

namespace {
constexpr uint32_t kBuckets = kItemBuckets;
constexpr int kDigitBits = kItemDigitBits;
}  // namespace

uint64_t* SortByDigits(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                       uint32_t highestKey, DigitCounts& counts) {
  if (count < 2) return items;
  // The base has zeros in its low half, so taking it from an item changes only the key and never
  // borrows from the tag.
  const uint64_t base = static_cast<uint64_t>(lowestKey) << 32;
  const uint32_t range = highestKey - lowestKey;
  // Equal keys need no pass, as the items already stand in order. A range of 4,095 takes one pass,
  // 4,096 takes two and 16,777,216 takes three.
  const int passes = range == 0                       ? 0
                     : range < (1u << kDigitBits)     ? 1
                     : range < (1u << 2 * kDigitBits) ? 2
                                                      : 3;
  if (passes == 0) return items;

  auto& next = counts.digits;
  auto digit = [base](uint64_t x, int d) {
    return static_cast<uint32_t>((x - base) >> (32 + kDigitBits * d)) & (kBuckets - 1);
  };
  // Only the rows of the passes to be made are cleared; the others may hold old counts, which are
  // not read.
  std::memset(next, 0, sizeof next[0] * passes);
  if (passes == 2) {
    for (int32_t p = 0; p < count; ++p) {
      ++next[0][digit(items[p], 0)];
      ++next[1][digit(items[p], 1)];
    }
  } else {
    for (int32_t p = 0; p < count; ++p) {
      for (int d = 0; d < passes; ++d) ++next[d][digit(items[p], d)];
    }
  }
  // Counts become each bucket's first place: 2, 0, 3 turn into 0, 2, 2. One count per digit serves
  // every pass, since a pass reorders the items without changing their digits.
  for (int d = 0; d < passes; ++d) {
    uint32_t sum = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      const uint32_t here = next[d][b];
      next[d][b] = static_cast<uint16_t>(sum);
      sum += here;
    }
  }
  uint64_t* from = items;
  uint64_t* to = spare;
  for (int d = 0; d < passes; ++d) {
    uint16_t* const at = next[d];
    // Reading forwards and filling each bucket upwards keeps the order of equal digits, on which
    // the next pass relies to preserve the work of the one before.
    for (int32_t p = 0; p < count; ++p) {
      const uint64_t x = from[p];
      to[at[digit(x, d)]++] = x;
    }
    std::swap(from, to);
  }
  // After the last swap `from` is the array just written: `spare` after one or three passes,
  // `items` after two.
  return from;
}

namespace {

// Whether the keys of items[0 ... count-1] never fall from one to the next.
inline bool KeysNeverFall(const uint64_t* items, int32_t count) {
  int32_t p = 1;
#if defined(__SSE2__)
  // Four keys at a time against the four before them, in signed order
  // after flipping the top bit.
  const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  // Only the last lane of `before` is ever used, so the first key in every lane makes items[1]
  // compare with items[0]. At least one item is required.
  __m128i before = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(items[0] >> 32)), top);
  __m128i falls = _mm_setzero_si128();
  for (; p + 4 <= count; p += 4) {
    const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(items + p));
    const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(items + p + 2));
    // The odd 32-bit lanes of the two loads are the four keys; the tags are dropped.
    const __m128i keys =
        _mm_xor_si128(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), top);
    const __m128 edge =
        _mm_shuffle_ps(_mm_castsi128_ps(before), _mm_castsi128_ps(keys), _MM_SHUFFLE(0, 0, 3, 3));
    // The two shuffles line up the last key of `before` and the first three of `keys`, so each
    // lane holds the key just before its partner.
    const __m128i previous =
        _mm_castps_si128(_mm_shuffle_ps(edge, _mm_castsi128_ps(keys), _MM_SHUFFLE(2, 1, 2, 0)));
    falls = _mm_or_si128(falls, _mm_cmpgt_epi32(previous, keys));
    before = keys;
  }
  if (_mm_movemask_epi8(falls) != 0) return false;
#endif
  for (; p < count; ++p) {
    if ((items[p - 1] >> 32) > (items[p] >> 32)) return false;
  }
  return true;
}

}  // namespace

uint64_t* SortByTopBits(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                        uint32_t highestKey, bool* likely, DigitCounts& counts) {
  const uint32_t range = highestKey - lowestKey;
  // Below 4,096 a single digit covers the whole range, so one pass of the digits' sort is already
  // exact.
  if (!*likely || count < 2 || range < kBuckets) {
    return SortByDigits(items, spare, count, lowestKey, highestKey, counts);
  }
  // The smallest shift that brings the range under 4,096: for 100,000 it is 5 (100,000 >> 5 is
  // 3,125), and a bucket then spans 32 neighbouring keys.
  int shift = 0;
  while ((range >> shift) >= kBuckets) ++shift;
  const uint64_t base = static_cast<uint64_t>(lowestKey) << 32;
  auto digit = [base, shift](uint64_t x) {
    return static_cast<uint32_t>((x - base) >> (32 + shift));
  };
  uint16_t* const next = counts.top;
  std::memset(next, 0, sizeof counts.top);
  for (int32_t p = 0; p < count; ++p) ++next[digit(items[p])];
  uint32_t sum = 0;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    const uint32_t here = next[b];
    next[b] = static_cast<uint16_t>(sum);
    sum += here;
  }
  for (int32_t p = 0; p < count; ++p) {
    const uint64_t x = items[p];
    spare[next[digit(x)]++] = x;
  }
  // Buckets are already in ascending order, so a key can fall only inside one bucket.
  if (KeysNeverFall(spare, count)) return spare;
  // Insertion by key alone, so that equal keys keep their order.
  const int64_t mostMoves = 2 * static_cast<int64_t>(count);
  int64_t moves = 0;
  for (int32_t p = 1; p < count; ++p) {
    const uint64_t x = spare[p];
    const uint32_t key = static_cast<uint32_t>(x >> 32);
    // An equal key stays where it is, behind the earlier one.
    if (static_cast<uint32_t>(spare[p - 1] >> 32) <= key) continue;
    int32_t q = p;
    do {
      spare[q] = spare[q - 1];
      --q;
    } while (q > 0 && static_cast<uint32_t>(spare[q - 1] >> 32) > key);
    spare[q] = x;
    moves += p - q;
    // Tested after the item is in place, so one long insertion may overshoot the limit before the
    // sort gives up.
    if (moves > mostMoves) {
      *likely = false;
      return SortByDigits(items, spare, count, lowestKey, highestKey, counts);
    }
  }
  return spare;
}

}  // namespace velt

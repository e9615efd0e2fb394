// The zone count from ranks instead of testing every earlier price again for
// every bar.
//
// Whether a price p counts depends on d = ref - p formed in double, which
// falls as p grows (a rounded difference is monotone): "d not above T" holds
// from some price on, "d not below 0" up to ref, and a NaN p always counts.
// So the prices that count are those with a key (an order-preserving code of
// the float) from a floor to a ceiling, plus the NaNs. The ceiling is ref's
// own key; the floor is decided by the exact test itself, so every count is
// exactly that of the tests one by one.
//
// The bars are taken in pieces of consecutive outputs, and the prices of
// every bar that a piece's windows reach are sorted by key once: prices on a
// tick are mostly in order once moved by the top bits of their keys, and
// insertion finishes the order (a radix sort in digits takes over where
// that would move too many); equal keys make runs. The floor rises with
// ref, so one walk up the distinct keys, with a second key that moves up
// behind it while the exact test fails, gives every run its floor; the
// ceiling is the end of the close's own run. One bit per sorted place, with
// a count per word of bits, then holds the window as it slides: the bits
// from the close's floor to the end of its run are the window's prices in
// the zone. The first and the second half of a piece's outputs are counted
// side by side, each with its own window.
//
// Where a window is too long for that, the bars inside every window of the
// piece are not sorted: each of their prices is placed by bisection before
// the first sorted key not below its own, and each output's floor - 1
// (found by the exact test at neighbouring floats of ref - T, or by
// bisection of all floats where that guess is off) and ceiling are sorted
// with the prices as thresholds. Everything lives in two buffers on the
// stack, so a piece holds at most kMostItems sorted keys; a window too long
// for that is taken in shorter pieces, with more bars placed by bisection.

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/float_key.h"
#include "lookahead/zone_counts.h"

namespace velt {

namespace {

// Shorter windows: the tests one by one. (The 32-bit build counts bits
// without the processor's instruction and has half the registers.)
#if defined(__x86_64__)
constexpr int32_t kFewBars = 14;
#else
constexpr int32_t kFewBars = 20;
#endif
constexpr int32_t kMostItems = 10240;        // sorted keys in one piece (160 KB of buffers)
constexpr uint32_t kLowestKey = 0x007fffffu;   // -infinity
constexpr uint32_t kHighestKey = 0xff800000u;  // +infinity
constexpr uint32_t kNaNKey = 0xffffffffu;      // every NaN

// A key whose order is the order of the values: zeros of both signs share
// one key, every NaN has the key above +infinity.
inline uint32_t KeyOf(float v) { return v != v ? kNaNKey : OrderedKeyOf(v); }

// The float of a key from kLowestKey to kHighestKey.
inline float ValueOfKey(uint32_t k) { return ValueOfOrderedKey(k); }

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
// The float nearest ref - T is usually within a step of the floor: where the
// test changes between two keys below it and two above, the floor is found
// by the three tests between, all made (no branch on their outcome).
uint32_t ZoneFloor(double ref, double depth) {
  const double guess = ref - depth;
  if (guess == guess) {
    uint32_t k = KeyOf(static_cast<float>(guess));
    k = std::clamp(k, kLowestKey + 2, kHighestKey - 2);
    if (!NotAboveDepth(ref, depth, k - 2) && NotAboveDepth(ref, depth, k + 2)) {
      return k - 1 + !NotAboveDepth(ref, depth, k - 1) + !NotAboveDepth(ref, depth, k) +
             !NotAboveDepth(ref, depth, k + 1);
    }
  }
  return FirstNotAbove(ref, depth, kLowestKey, kHighestKey + 1);
}

// The first of distinct[0 ... runs] (ascending keys, a NaN key last) whose
// price is not above the depth below ref.
uint32_t FirstRunNotAbove(const uint32_t* distinct, uint32_t runs, double ref, double depth) {
  uint32_t lo = 0, hi = runs;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (NotAboveDepth(ref, depth, distinct[mid])) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// An item to sort: a key in the high half, its tag in the low half.
inline uint64_t Item(uint32_t key, uint32_t tag) { return (static_cast<uint64_t>(key) << 32) | tag; }

// Sorts items[0 ... count-1], whose keys lie from lowestKey to highestKey,
// by key, keeping the order of equal keys: a least-significant-digit radix
// sort of each key less the lowest one, in digits of 12 bits, as many as the
// range of the keys needs (two for prices that lie within a few powers of
// two). The counts of every digit are taken in one reading of the items,
// then each pass moves them once. Returns where the sorted items are:
// `items` or `spare`.
uint64_t* SortByDigits(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                       uint32_t highestKey) {
  constexpr int kDigitBits = 12;
  constexpr uint32_t kBuckets = 1u << kDigitBits;
  constexpr int kMostPasses = 3;  // 12 + 12 + 8 bits
  if (count < 2) return items;
  const uint64_t base = static_cast<uint64_t>(lowestKey) << 32;
  const uint32_t range = highestKey - lowestKey;
  const int passes = range == 0 ? 0 : range < (1u << kDigitBits) ? 1 : range < (1u << 2 * kDigitBits) ? 2 : 3;
  if (passes == 0) return items;

  uint16_t next[kMostPasses][kBuckets];  // every count and offset is below 65,536
  auto digit = [base](uint64_t x, int d) {
    return static_cast<uint32_t>((x - base) >> (32 + kDigitBits * d)) & (kBuckets - 1);
  };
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
    for (int32_t p = 0; p < count; ++p) {
      const uint64_t x = from[p];
      to[at[digit(x, d)]++] = x;
    }
    std::swap(from, to);
  }
  return from;
}

// Whether the keys of items[0 ... count-1] never fall from one to the next.
inline bool KeysNeverFall(const uint64_t* items, int32_t count) {
  int32_t p = 1;
#if defined(__SSE2__)
  // Four keys at a time against the four before them, in signed order
  // after flipping the top bit.
  const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  __m128i before = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(items[0] >> 32)), top);
  __m128i falls = _mm_setzero_si128();
  for (; p + 4 <= count; p += 4) {
    const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(items + p));
    const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(items + p + 2));
    const __m128i keys = _mm_xor_si128(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), top);
    const __m128 edge = _mm_shuffle_ps(_mm_castsi128_ps(before), _mm_castsi128_ps(keys), _MM_SHUFFLE(0, 0, 3, 3));
    const __m128i previous = _mm_castps_si128(_mm_shuffle_ps(edge, _mm_castsi128_ps(keys), _MM_SHUFFLE(2, 1, 2, 0)));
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

// The same order in fewer moves where equal keys are many (prices on a
// tick): the items moved once by the top 12 bits of their key less the
// lowest one, which leaves every key that shares those bits with others of
// its own in one stretch, then set in order by insertion, which moves only
// the items left out of order. Where that takes more than a few moves per
// item, the digits' sort is made instead (from `items`, still as they
// were), and *likely is cleared: the next pieces of the series are likely
// to be alike.
uint64_t* SortByKey(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                    uint32_t highestKey, bool* likely) {
  constexpr int kDigitBits = 12;
  constexpr uint32_t kBuckets = 1u << kDigitBits;
  const uint32_t range = highestKey - lowestKey;
  if (!*likely || count < 2 || range < kBuckets) {
    return SortByDigits(items, spare, count, lowestKey, highestKey);
  }
  int shift = 0;
  while ((range >> shift) >= kBuckets) ++shift;
  const uint64_t base = static_cast<uint64_t>(lowestKey) << 32;
  auto digit = [base, shift](uint64_t x) { return static_cast<uint32_t>((x - base) >> (32 + shift)); };
  uint16_t next[kBuckets];
  std::memset(next, 0, sizeof next);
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
  if (KeysNeverFall(spare, count)) return spare;
  // Insertion by key alone, so that equal keys keep their order.
  const int64_t mostMoves = 2 * static_cast<int64_t>(count);
  int64_t moves = 0;
  for (int32_t p = 1; p < count; ++p) {
    const uint64_t x = spare[p];
    const uint32_t key = static_cast<uint32_t>(x >> 32);
    if (static_cast<uint32_t>(spare[p - 1] >> 32) <= key) continue;
    int32_t q = p;
    do {
      spare[q] = spare[q - 1];
      --q;
    } while (q > 0 && static_cast<uint32_t>(spare[q - 1] >> 32) > key);
    spare[q] = x;
    moves += p - q;
    if (moves > mostMoves) {
      *likely = false;
      return SortByDigits(items, spare, count, lowestKey, highestKey);
    }
  }
  return spare;
}

// For windows too long to sort, the window's sorted prices as one byte per
// place (1 where a window price lies), with a byte count per block of 64
// places and a count per group of 16 blocks: marking a place is three stores, and the marks before a place
// are the group counts before its group, plus the block counts before its
// block within the group, plus the marks before it within the block (the
// last two as masked byte sums).
constexpr int32_t kBlockPlaces = 64;
constexpr int32_t kGroupBlocks = 16;
constexpr int32_t kGroupPlaces = kBlockPlaces * kGroupBlocks;

struct Marks {
  uint8_t* places;   // a multiple of 64 bytes
  uint8_t* blocks;   // a multiple of 16 bytes
  uint32_t* groups;
};

inline void Mark(const Marks& m, uint32_t place) {
  m.places[place] = 1;
  ++m.blocks[place / kBlockPlaces];
  ++m.groups[place / kGroupPlaces];
}
inline void Unmark(const Marks& m, uint32_t place) {
  m.places[place] = 0;
  --m.blocks[place / kBlockPlaces];
  --m.groups[place / kGroupPlaces];
}

#if defined(__SSE2__)
// The sum of bytes p[0 ... k-1] of 16 bytes (each at most 64), k from 0 to 16.
inline uint32_t SumOfFirst16(const uint8_t* p, uint32_t k) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i keep = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(k)));
  const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
// The sum of bytes p[0 ... k-1] of 64 bytes that are 0 or 1, k from 0 to 63.
inline uint32_t SumOfFirst64(const uint8_t* p, uint32_t k) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(k));
  __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i step = _mm_set1_epi8(16);
  __m128i total = _mm_setzero_si128();
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    total = _mm_add_epi8(total, _mm_and_si128(v, _mm_cmplt_epi8(index, limit)));
    index = _mm_add_epi8(index, step);
  }
  const __m128i sums = _mm_sad_epu8(total, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#else
inline uint32_t SumOfFirst16(const uint8_t* p, uint32_t k) {
  uint32_t sum = 0;
  for (uint32_t j = 0; j < k; ++j) sum += p[j];
  return sum;
}
inline uint32_t SumOfFirst64(const uint8_t* p, uint32_t k) { return SumOfFirst16(p, k); }
#endif

// The marks before a place within its own group.
inline uint32_t MarkedBeforeInGroup(const Marks& m, uint32_t place) {
  const uint32_t group = place / kGroupPlaces;
  const uint32_t block = place / kBlockPlaces;
  return SumOfFirst16(m.blocks + group * kGroupBlocks, block % kGroupBlocks) +
         SumOfFirst64(m.places + block * kBlockPlaces, place % kBlockPlaces);
}

// The marks at places from `from` up to `to` - 1 (from <= to): the group
// counts between their groups only (a zone seldom spans one).
inline uint32_t MarkedBetween(const Marks& m, uint32_t from, uint32_t to) {
  uint32_t sum = 0;
  for (uint32_t g = from / kGroupPlaces; g < to / kGroupPlaces; ++g) sum += m.groups[g];
  return sum + MarkedBeforeInGroup(m, to) - MarkedBeforeInGroup(m, from);
}

// Where a price of key k would sort among keys[0 ... count-1]: the first
// place whose key is not below k (a bisection without branches on the keys).
inline uint32_t FirstNotBelow(const uint32_t* keys, uint32_t count, uint32_t k) {
  uint32_t base = 0;
  uint32_t len = count;
  while (len > 1) {
    const uint32_t half = len / 2;
    base += static_cast<uint32_t>(keys[base + half - 1] < k) * half;
    len -= half;
  }
  return base + static_cast<uint32_t>(len == 1 && keys[base] < k);
}

// The window's sorted prices as one bit per place, with a byte count per
// word of 64 places: marking a place is two stores, and the marks from one
// place to another are the word counts between their words, less the marks
// before the first place in its word, plus those before the second in its.
struct WordMarks {
  uint64_t* words;
  uint8_t* counts;  // 16 bytes more than words, for whole 16-byte loads
};

inline void Mark(const WordMarks& m, uint32_t place) {
  m.words[place / 64] |= uint64_t{1} << (place % 64);
  ++m.counts[place / 64];
}
inline void Unmark(const WordMarks& m, uint32_t place) {
  m.words[place / 64] &= ~(uint64_t{1} << (place % 64));
  --m.counts[place / 64];
}

// The set bits of a word: with the processor's instruction where the
// function is built for it, else by adding neighbouring bit fields.
template <bool kInstruction>
inline __attribute__((always_inline)) uint32_t BitsOf(uint64_t w) {
  if constexpr (kInstruction) {
    return static_cast<uint32_t>(__builtin_popcountll(w));
  } else {
    const uint32_t lo = static_cast<uint32_t>(w), hi = static_cast<uint32_t>(w >> 32);
    auto fields = [](uint32_t x) {
      x = x - ((x >> 1) & 0x55555555u);
      return (x & 0x33333333u) + ((x >> 2) & 0x33333333u);  // eight 4-bit counts
    };
    uint32_t x = fields(lo) + fields(hi);  // each at most 8
    x = (x & 0x0f0f0f0fu) + ((x >> 4) & 0x0f0f0f0fu);
    return (x * 0x01010101u) >> 24;
  }
}

// The sum of counts[from ... to-1] (each at most 64), from <= to.
inline uint32_t CountsBetween(const uint8_t* counts, uint32_t from, uint32_t to) {
  uint32_t sum = 0;
  for (; to - from >= 16; from += 16) sum += SumOfFirst16(counts + from, 16);
  return sum + SumOfFirst16(counts + from, to - from);
}

// Zones over at most this many words count their bits word by word: a load
// of the same word that a slide has just changed is served from the store in
// flight, where one of 16 counts that a slide has just changed must wait for
// it. With the processor's instruction, all of them are counted, those past
// the zone's last word masked off, so that no branch depends on the zone's
// width.
constexpr uint32_t kFewWords = 8;

template <bool kInstruction>
inline __attribute__((always_inline)) uint32_t MarkedBetween(const WordMarks& m, uint32_t from, uint32_t to) {
  const uint32_t wf = from / 64, wt = to / 64;
  const uint64_t beforeFrom = (uint64_t{1} << (from % 64)) - 1;
  const uint64_t beforeTo = (uint64_t{1} << (to % 64)) - 1;
  uint32_t sum = BitsOf<kInstruction>(m.words[wt] & beforeTo) - BitsOf<kInstruction>(m.words[wf] & beforeFrom);
  const uint32_t between = wt - wf;
  if (between > kFewWords) return sum + CountsBetween(m.counts, wf, wt);
  if constexpr (kInstruction) {
#pragma GCC unroll 8
    for (uint32_t j = 0; j < kFewWords; ++j) {
      const uint64_t inZone = uint64_t{0} - static_cast<uint64_t>(j < between);
      sum += BitsOf<kInstruction>(m.words[wf + j] & inZone);
    }
  } else {
    for (uint32_t w = wf; w < wt; ++w) sum += BitsOf<kInstruction>(m.words[w]);
  }
  return sum;
}

// items[2b] and items[2b + 1]: the keys of the close and the open of bars[b],
// tagged 2b and 2b + 1, for b from 0 to count - 1; with the lowest key, the
// highest key of a price and the number of NaNs among them.
inline void ItemsOfBars(const Bar* bars, int32_t count, uint64_t* items, uint32_t* lowest,
                        uint32_t* highest, uint32_t* nans) {
  uint32_t lowestKey = kNaNKey, highestKey = 0, nanCount = 0;
  int32_t b = 0;
#if defined(__SSE2__)
  // Two bars at a time, the keys made from the bits alone (as KeyOf makes
  // them): a zero of either sign becomes +0, a negative number's bits are
  // inverted, a positive number's sign bit set, and a NaN's key is all ones.
  // Unsigned order as signed order after flipping the top bit.
  const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
  const __m128i infinity = _mm_set1_epi32(0x7f800000);
  __m128i least = _mm_set1_epi32(static_cast<int32_t>(kNaNKey ^ 0x80000000u));
  __m128i most = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));  // key 0
  __m128i nanLanes = _mm_setzero_si128();
  __m128i tags = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  for (; b + 2 <= count; b += 2) {
    const __m128 firstWords = _mm_loadu_ps(reinterpret_cast<const float*>(&bars[b]));
    const __m128 firstRest = _mm_loadu_ps(reinterpret_cast<const float*>(&bars[b]) + 4);
    const __m128 secondWords = _mm_loadu_ps(reinterpret_cast<const float*>(&bars[b + 1]));
    const __m128 secondRest = _mm_loadu_ps(reinterpret_cast<const float*>(&bars[b + 1]) + 4);
    static_assert(offsetof(Bar, open) == 4 && offsetof(Bar, close) == 16 && sizeof(Bar) == 32);
    const __m128 first = _mm_shuffle_ps(firstRest, firstWords, _MM_SHUFFLE(1, 1, 0, 0));     // c c o o
    const __m128 second = _mm_shuffle_ps(secondRest, secondWords, _MM_SHUFFLE(1, 1, 0, 0));  // c c o o
    __m128i bits = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));  // c o c o
    const __m128i size = _mm_and_si128(bits, magnitude);
    const __m128i nan = _mm_cmpgt_epi32(size, infinity);
    bits = _mm_andnot_si128(_mm_cmpeq_epi32(size, _mm_setzero_si128()), bits);
    const __m128i key = _mm_or_si128(_mm_xor_si128(bits, _mm_or_si128(_mm_srai_epi32(bits, 31), top)), nan);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(items + 2 * b), _mm_unpacklo_epi32(tags, key));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(items + 2 * b + 2), _mm_unpackhi_epi32(tags, key));
    tags = _mm_add_epi32(tags, four);
    const __m128i ordered = _mm_xor_si128(key, top);
    const __m128i below = _mm_cmpgt_epi32(least, ordered);
    least = _mm_or_si128(_mm_and_si128(below, ordered), _mm_andnot_si128(below, least));
    const __m128i price = _mm_xor_si128(_mm_andnot_si128(nan, key), top);
    const __m128i above = _mm_cmpgt_epi32(price, most);
    most = _mm_or_si128(_mm_and_si128(above, price), _mm_andnot_si128(above, most));
    nanLanes = _mm_sub_epi32(nanLanes, nan);
  }
  uint32_t lanes[3][4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_xor_si128(least, top));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_xor_si128(most, top));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[2]), nanLanes);
  for (int lane = 0; lane < 4; ++lane) {
    lowestKey = std::min(lowestKey, lanes[0][lane]);
    highestKey = std::max(highestKey, lanes[1][lane]);
    nanCount += lanes[2][lane];
  }
#endif
  for (; b < count; ++b) {
    const uint32_t closeKey = KeyOf(bars[b].close), openKey = KeyOf(bars[b].open);
    items[2 * b] = Item(closeKey, static_cast<uint32_t>(2 * b));
    items[2 * b + 1] = Item(openKey, static_cast<uint32_t>(2 * b + 1));
    const uint32_t closeNaN = closeKey == kNaNKey, openNaN = openKey == kNaNKey;
    lowestKey = std::min({lowestKey, closeKey, openKey});
    highestKey = std::max({highestKey, closeNaN ? 0u : closeKey, openNaN ? 0u : openKey});
    nanCount += closeNaN + openNaN;
  }
  *lowest = lowestKey;
  *highest = highestKey;
  *nans = nanCount;
}

// Gives every item of the NaN key the key nanKey instead (its tag kept).
inline void RekeyNaNs(uint64_t* items, int32_t count, uint32_t nanKey) {
  int32_t p = 0;
#if defined(__SSE2__)
  // Two items at a time: a tag is never all ones, so only a key's half of
  // an item can match.
  const __m128i ones = _mm_set1_epi32(-1);
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(nanKey));
  for (; p + 2 <= count; p += 2) {
    __m128i* at = reinterpret_cast<__m128i*>(items + p);
    const __m128i x = _mm_loadu_si128(at);
    const __m128i nan = _mm_cmpeq_epi32(x, ones);
    _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(nan, x), _mm_and_si128(nan, key)));
  }
#endif
  for (; p < count; ++p) {
    if (items[p] >> 32 == kNaNKey) items[p] = Item(nanKey, static_cast<uint32_t>(items[p]));
  }
}

// Places and keys written over the items they come from.
using Place = uint16_t __attribute__((may_alias));
using PlaceAndRun = uint32_t __attribute__((may_alias));  // a tag's place, and its run above
using Key = uint32_t __attribute__((may_alias));
constexpr uint32_t kNaNZone = 0xffffffffu;  // the zone of a NaN close

// The count of one output, from its zone held in its element, then the
// slide of its window to the next output's: bar i-N leaves, bar i joins (a
// NaN's place is after the prices'). `leaving` points at the place of the
// leaving bar's close; every tag's place is every other Place.
template <bool kInstruction>
inline __attribute__((always_inline)) void CountAndSlide(float* output, const Place* leaving, int32_t n,
                                                         const WordMarks& m, uint32_t& nans, uint32_t prices,
                                                         float windowAll) {
  uint32_t zone;
  std::memcpy(&zone, output, sizeof zone);
  float hits = windowAll;
  if (zone != kNaNZone) {
    const uint32_t from = zone & 0xffffu, to = zone >> 16;
    const uint32_t inZone = from < to ? MarkedBetween<kInstruction>(m, from, to) : 0;
    hits = static_cast<float>(static_cast<int64_t>(inZone) + nans);
  }
  *output = hits;
  const Place* joining = leaving + 4 * static_cast<ptrdiff_t>(n);
  const uint32_t outClose = leaving[0], outOpen = leaving[2];
  const uint32_t inClose = joining[0], inOpen = joining[2];
  Unmark(m, outClose);
  Unmark(m, outOpen);
  Mark(m, inClose);
  Mark(m, inOpen);
  nans += (inClose >= prices) + (inOpen >= prices);
  nans -= (outClose >= prices) + (outOpen >= prices);
}

// Outputs s ... s+c-1 read bars s-N ... s+c-1 (the last one for its close
// only), and every one of those bars is sorted: a piece holds as many
// outputs as fit beside one window.
template <bool kInstruction>
inline __attribute__((always_inline)) void CountEveryBarSortedWith(
    const CalcRecord& r, int32_t n, double depth, int32_t last, uint64_t* items, uint64_t* spare) {
  const float windowAll = static_cast<float>(2 * static_cast<int64_t>(n));  // a NaN close
  const int32_t pieceOutputs = kMostItems / 2 - n;
  bool fewMoves = true;
  for (int32_t s = n + 1; s <= last;) {
    const int32_t c = std::min(pieceOutputs, last - s + 1);
    const int32_t first = s - n;
    const int32_t count = 2 * (n + c);
    // Tag 2b is the close of bar first + b, 2b + 1 its open.
    uint32_t lowestKey, highestKey, nanCount;
    ItemsOfBars(r.bars + first, n + c, items, &lowestKey, &highestKey, &nanCount);
    // A NaN's key becomes the one just above the highest price's, so that
    // the NaNs still sort last without widening the range the sort covers.
    if (nanCount > 0) {
      const uint32_t nanKey = nanCount == static_cast<uint32_t>(count) ? 0 : highestKey + 1;
      RekeyNaNs(items, count, nanKey);
      lowestKey = std::min(lowestKey, nanKey);
      highestKey = nanKey;
    }

    // Over the sorted items: the distinct keys (each run of equal keys once)
    // followed by a NaN key, and later each run's floor. In the other buffer:
    // the place and the run of every tag, the place after every run, and the
    // marks. (Without a branch on the keys: a run's key and end are written
    // at each of its places, the last write standing.)
    uint64_t* sorted = SortByKey(items, spare, count, lowestKey, highestKey, &fewMoves);
    uint64_t* other = sorted == items ? spare : items;
    Key* distinct = reinterpret_cast<Key*>(sorted);
    PlaceAndRun* placeAndRun = reinterpret_cast<PlaceAndRun*>(other);
    Place* runEnd = reinterpret_cast<Place*>(placeAndRun + count);
    const Place* placeHalves = reinterpret_cast<const Place*>(placeAndRun);  // little-endian: the place first
    auto place = [placeHalves](int32_t tag) -> uint32_t { return placeHalves[2 * tag]; };
    uint32_t runs = 0;
    uint32_t runKey = static_cast<uint32_t>(sorted[0] >> 32);
    for (int32_t p = 0; p < count; ++p) {
      const uint64_t x = sorted[p];  // read before word p is written
      const uint32_t key = static_cast<uint32_t>(x >> 32);
      runs += key != runKey;
      runKey = key;
      placeAndRun[static_cast<uint32_t>(x)] = static_cast<uint32_t>(p) | runs << 16;
      distinct[runs] = key;
      runEnd[runs] = static_cast<Place>(p + 1);
    }
    ++runs;
    // The NaNs, if any, are the last run; the places before them the prices.
    uint32_t prices = static_cast<uint32_t>(count);
    if (nanCount > 0) {
      --runs;
      prices = runs > 0 ? runEnd[runs - 1] : 0;
    }
    distinct[runs] = kNaNKey;
    Place* floorFirst = reinterpret_cast<Place*>(distinct + count + 1);
    // The floor of the key of each run: the first run whose price is not
    // above the depth below it. It only rises from one run to the next, and
    // stops at the NaN key after the prices (a NaN is never above the
    // depth). The runs are taken in four stretches side by side, each
    // starting from the floor of its first run found by bisection, so that
    // four chains of tests overlap; in each, two steps are taken without a
    // branch on their outcome, as the floor seldom moves further.
    constexpr uint32_t kStretches = 4;
    uint32_t begin[kStretches + 1], at[kStretches];
    for (uint32_t w = 0; w <= kStretches; ++w) begin[w] = runs * w / kStretches;
    for (uint32_t w = 0; w < kStretches; ++w) {
      at[w] = begin[w] < runs ? FirstRunNotAbove(distinct, runs, ValueOfKey(distinct[begin[w]]), depth) : runs;
    }
    auto floorOf = [&](uint32_t run, uint32_t& from) {
      const double ref = ValueOfKey(distinct[run]);
      for (int step = 0; step < 2; ++step) from += !NotAboveDepth(ref, depth, distinct[from]);
      while (!NotAboveDepth(ref, depth, distinct[from])) ++from;
      floorFirst[run] = static_cast<Place>(from == 0 ? 0 : runEnd[from - 1]);
    };
    const uint32_t together = runs / kStretches;  // no stretch is shorter
    for (uint32_t j = 0; j < together; ++j) {
      for (uint32_t w = 0; w < kStretches; ++w) floorOf(begin[w] + j, at[w]);
    }
    for (uint32_t w = 0; w < kStretches; ++w) {
      for (uint32_t run = begin[w] + together; run < begin[w + 1]; ++run) floorOf(run, at[w]);
    }

    // The outputs are counted in two lanes side by side, the first half of
    // the piece and the second, each with its own window marks: a zone's
    // count must wait for the marks that its window's last slide stored,
    // and the other lane's work fills that wait. (A word more than the
    // places, for the marks before the end, and kFewWords more, read past
    // the last zone.)
    const size_t words = static_cast<size_t>(count) / 64 + 1 + kFewWords;
    const size_t laneBytes = (9 * words + 16 + 15) / 16 * 16;
    uint8_t* markBytes = reinterpret_cast<uint8_t*>(other) + (6 * static_cast<size_t>(count) + 2 + 15) / 16 * 16;
    std::memset(markBytes, 0, 2 * laneBytes);
    const int32_t part = (c + 1) / 2;  // outputs of the first lane; the second has c - part
    WordMarks firstHalf{reinterpret_cast<uint64_t*>(markBytes), markBytes + 8 * words};
    WordMarks secondHalf{reinterpret_cast<uint64_t*>(markBytes + laneBytes), markBytes + laneBytes + 8 * words};
    // The window of a lane's first output s + k0: bars first + k0 ... s + k0 - 1.
    auto markWindow = [&](const WordMarks& m, int32_t k0) {
      uint32_t nans = 0;
      for (int32_t b = k0; b < k0 + n; ++b) {
        Mark(m, place(2 * b));
        Mark(m, place(2 * b + 1));
        nans += (place(2 * b) >= prices) + (place(2 * b + 1) >= prices);
      }
      return nans;
    };
    uint32_t firstNaNs = markWindow(firstHalf, 0);
    uint32_t secondNaNs = part < c ? markWindow(secondHalf, part) : 0;
    // Each output's zone as places from the close's floor to the end of its
    // key's run (none where the floor lies beyond), or kNaNZone for a NaN
    // close, held in the output element until its count is written there:
    // looked up all at once, so that the lookups overlap.
    for (int32_t k = 0; k < c; ++k) {
      const float refValue = r.bars[s + k].close;
      const uint32_t run = placeAndRun[2 * (s + k - first)] >> 16;
      const uint32_t zone = refValue == refValue ? floorFirst[run] | (uint32_t{runEnd[run]} << 16) : kNaNZone;
      std::memcpy(&r.result[s + k], &zone, sizeof zone);
    }
    // Output s + k, then its lane's window slides to the next output's. The
    // slide after a lane's last output moves its window onto bars that the
    // piece still holds, and nothing reads it.
    float* const out = r.result + s;
    const int32_t paired = c - part;
    for (int32_t k = 0; k < paired; ++k) {
      CountAndSlide<kInstruction>(out + k, placeHalves + 4 * k, n, firstHalf, firstNaNs, prices, windowAll);
      CountAndSlide<kInstruction>(out + part + k, placeHalves + 4 * (part + k), n, secondHalf, secondNaNs, prices,
                                  windowAll);
    }
    for (int32_t k = paired; k < part; ++k) {
      CountAndSlide<kInstruction>(out + k, placeHalves + 4 * k, n, firstHalf, firstNaNs, prices, windowAll);
    }
    s += c;
  }
}

void CountEveryBarSorted(const CalcRecord& r, int32_t n, double depth, int32_t last,
                         uint64_t* items, uint64_t* spare) {
  CountEveryBarSortedWith<false>(r, n, depth, last, items, spare);
}

#if defined(__x86_64__) && !defined(_WIN32)
#define VELT_POPCNT_MARKS 1
__attribute__((target("popcnt"))) void CountEveryBarSortedPopcnt(
    const CalcRecord& r, int32_t n, double depth, int32_t last, uint64_t* items, uint64_t* spare) {
  CountEveryBarSortedWith<true>(r, n, depth, last, items, spare);
}
#endif

// Windows too long to sort beside a useful piece: outputs s ... s+c-1, with
// the bars s-N+c-1 ... s-1 in all of their windows placed by bisection, and
// each output's floor - 1 and ceiling sorted with the other bars' prices.
void CountLongWindows(const CalcRecord& r, int32_t n, double depth, int32_t last,
                      uint64_t* items, uint64_t* spare) {
  const float windowAll = static_cast<float>(2 * static_cast<int64_t>(n));  // a NaN close
  const int32_t pieceOutputs = kMostItems / 6;
  for (int32_t s = n + 1; s <= last;) {
    const int32_t c = std::min(pieceOutputs, last - s + 1);
    // Bars s-N ... s-N+c-2 leave the windows, bars s ... s+c-2 join them.
    const int32_t leaveFirst = s - n;
    const int32_t firstOfAll = s - n + c - 1;
    const int32_t moving = 2 * (c - 1);
    auto slot = [&](int32_t j) { return j < s ? j - leaveFirst : (c - 1) + (j - s); };

    int32_t count = 0;
    for (int32_t d = 0; d < moving; ++d) {
      const Bar& bar = r.bars[d < c - 1 ? leaveFirst + d : s + (d - (c - 1))];
      items[count] = Item(KeyOf(bar.close), static_cast<uint32_t>(count));
      ++count;
      items[count] = Item(KeyOf(bar.open), static_cast<uint32_t>(count));
      ++count;
    }
    const int32_t thresholds = count;
    for (int32_t k = 0; k < c; ++k) {
      const float refValue = r.bars[s + k].close;
      uint32_t floorKey = 1, ceilingKey = 0;
      if (refValue == refValue) {
        floorKey = ZoneFloor(refValue, depth);
        ceilingKey = KeyOf(refValue);
      }
      items[count] = Item(floorKey - 1, static_cast<uint32_t>(count));
      ++count;
      items[count] = Item(ceilingKey, static_cast<uint32_t>(count));
      ++count;
    }

    // The sorted keys, and the place of every tag.
    uint32_t lowestKey = kNaNKey, highestKey = 0;
    for (int32_t p = 0; p < count; ++p) {
      lowestKey = std::min(lowestKey, static_cast<uint32_t>(items[p] >> 32));
      highestKey = std::max(highestKey, static_cast<uint32_t>(items[p] >> 32));
    }
    uint64_t* sorted = SortByDigits(items, spare, count, lowestKey, highestKey);
    uint32_t* place = reinterpret_cast<uint32_t*>(sorted == items ? spare : items);
    Key* keys = reinterpret_cast<Key*>(sorted);
    for (int32_t p = 0; p < count; ++p) {
      const uint64_t x = sorted[p];  // read before word p is written
      place[static_cast<uint32_t>(x)] = static_cast<uint32_t>(p);
      keys[p] = static_cast<uint32_t>(x >> 32);
    }
    // Behind the places: the marks of the window's prices (one block more
    // than the places, for a count up to the end).
    const size_t placeBytes = (static_cast<size_t>(count) + 64) / 64 * 64;
    const size_t blockBytes = (placeBytes / 64 + 15) / 16 * 16;
    const size_t groupWords = placeBytes / kGroupPlaces + 1;
    uint8_t* markBytes = reinterpret_cast<uint8_t*>(place + count);
    const Marks marks{markBytes, markBytes + placeBytes,
                      reinterpret_cast<uint32_t*>(markBytes + placeBytes + blockBytes)};
    std::memset(markBytes, 0, placeBytes + blockBytes + groupWords * sizeof(uint32_t));
    // Behind the keys: the number of prices of the bars in all windows up
    // to each place.
    Key* fixedUpTo = keys + count;

    // The window of output s.
    uint32_t nans = 0;
    for (int32_t j = leaveFirst; j <= firstOfAll - 1; ++j) {
      const int32_t d = slot(j);
      Mark(marks, place[2 * d]);
      Mark(marks, place[2 * d + 1]);
      nans += (r.bars[j].close != r.bars[j].close) + (r.bars[j].open != r.bars[j].open);
    }
    std::memset(fixedUpTo, 0, static_cast<size_t>(count) * sizeof *fixedUpTo);
    for (int32_t j = firstOfAll; j <= s - 1; ++j) {
      for (const float v : {r.bars[j].close, r.bars[j].open}) {
        const uint32_t at = FirstNotBelow(keys, static_cast<uint32_t>(count), KeyOf(v));
        if (at < static_cast<uint32_t>(count)) ++fixedUpTo[at];
        nans += v != v;
      }
    }
    for (int32_t p = 1; p < count; ++p) fixedUpTo[p] += fixedUpTo[p - 1];

    for (int32_t k = 0;; ++k) {
      const int32_t i = s + k;
      const float refValue = r.bars[i].close;
      float hits = windowAll;
      if (refValue == refValue) {
        // Window prices placed before the ceiling and not before floor - 1
        // (which sorts after the prices of its own key).
        uint32_t inZone = 0;
        const uint32_t floorPlace = place[thresholds + 2 * k];
        const uint32_t ceilingPlace = place[thresholds + 2 * k + 1];
        if (keys[floorPlace] < keys[ceilingPlace]) {
          inZone = MarkedBetween(marks, floorPlace, ceilingPlace) + fixedUpTo[ceilingPlace] -
                   fixedUpTo[floorPlace];
        }
        hits = static_cast<float>(static_cast<int64_t>(inZone) + nans);
      }
      r.result[i] = hits;
      if (k == c - 1) break;
      // Slide: bar i-N leaves, bar i joins.
      const int32_t out = slot(i - n), in = slot(i);
      Unmark(marks, place[2 * out]);
      Unmark(marks, place[2 * out + 1]);
      Mark(marks, place[2 * in]);
      Mark(marks, place[2 * in + 1]);
      const Bar& leaving = r.bars[i - n];
      const Bar& joining = r.bars[i];
      nans += (joining.close != joining.close) + (joining.open != joining.open);
      nans -= (leaving.close != leaving.close) + (leaving.open != leaving.open);
    }
    s += c;
  }
}

}  // namespace

int32_t ZoneCountRanked(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n < kFewBars) return ZoneCountLiteral(r);
  const double depth = r.param2[0];
  const int32_t last = BarCount(r) - 1;
  if (last <= n) return 0;
  uint64_t items[kMostItems + 2];
  uint64_t spare[kMostItems + 2];
  // Sorting every bar while a piece holds at least half a window of outputs;
  // beyond, the bars in all windows of a piece are placed by bisection.
  if (3 * static_cast<int64_t>(n) <= kMostItems) {
#if defined(VELT_POPCNT_MARKS)
    if (__builtin_cpu_supports("popcnt")) {
      CountEveryBarSortedPopcnt(r, n, depth, last, items, spare);
      return 0;
    }
#endif
    CountEveryBarSorted(r, n, depth, last, items, spare);
  } else {
    CountLongWindows(r, n, depth, last, items, spare);
  }
  return 0;
}

}  // namespace velt

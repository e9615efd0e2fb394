// The zone counts of windows up to kMostSortedWindow bars, with every price
// of every bar that a piece's windows reach sorted.
//
// Invariant: for the piece of outputs s ... s+c-1, whose windows reach bars
// first = s-N ... s+c-1, every close and open of those bars has a place in
// the sorted order (tag 2b the close of bar first + b, 2b + 1 its open;
// equal keys make runs, a NaN key sorting last); each run knows its floor,
// the first place whose price is not above the depth below the run's price
// (found by the exact test itself). A lane's window, the 2N prices of the
// N bars before its output, is one bit per place; output i counts the bits
// from the floor of its close's run up to the end of that run, plus the
// window's NaNs, and then the window slides: bar i-N leaves, bar i joins.
//
// Three bars, N = 1, T = 1: closes 10, 11, 10.5 and opens 9, 10.2, 10. The
// one output is bar 2's (outputs run from N + 1 to the last bar), and its
// piece reaches bars 1 and 2: prices 11 (tag 0, the close of bar 1), 10.2
// (tag 1, its open), 10.5 (tag 2), 10 (tag 3), sorted 10, 10.2, 10.5, 11 at
// places 0 ... 3. Bar 2's close, 10.5, is the run at place 2; its floor is
// place 0 (10.5 - 10 = 0.5 is not above 1). The window of output 2, bar 1,
// marks places 3 and 1; of the places 0 up to the end of the close's run
// (3, not included) it marks one: output 2 is 1, as the tests one by one
// give (10.2 lies in the zone, 11 above the close).
//
// The sort: the items moved once by the top bits of their keys and set in
// order by insertion, or by digits where that would move too many
// (item_sort.h). The runs are found in one pass over the sorted items, each
// item's place and run written by its tag, and their floors in one walk up
// the distinct keys (the floor only rises with the key). The outputs of a
// piece are counted in two halves side by side, each with its own window
// bits, so that one half's work fills the other's waits for its stores.

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lookahead/window_marks.h"
#include "lookahead/zone_counts_fast.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

namespace velt {

namespace {

using Marks = BitMarks<kMostItems>;

// Laid over the sorted items once their runs are read, each word written
// behind the reading of the items.
struct SortedRuns {
  Key distinct[kMostItems + 1];      // each run's key once, then the NaN key
  Place floorFirst[kMostItems + 1];  // the first place of each run's zone
};
// Laid over the other buffer.
struct PiecePlaces {
  PlaceAndRun placeAndRun[kMostItems];  // by tag: its place, its run in the high half
  Place runEnd[kMostItems + 1];         // the place after each run
  alignas(16) Marks halves[2];          // the windows of the piece's two halves
};
static_assert(sizeof(SortedRuns) <= sizeof(ZoneScratch::items));
static_assert(sizeof(PiecePlaces) <= sizeof(ZoneScratch::items));

constexpr uint32_t kNaNZone = 0xffffffffu;  // the zone of a NaN close

// The first of distinct[0 ... runs] (ascending keys, a NaN key last) whose
// price is not above the depth below ref.
uint32_t FirstRunNotAbove(const uint32_t* distinct, uint32_t runs, double ref, double depth) {
  uint32_t lo = 0, hi = runs;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (NotAboveDepth(ref, depth, distinct[mid]))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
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
    const __m128 first = _mm_shuffle_ps(firstRest, firstWords, _MM_SHUFFLE(1, 1, 0, 0));  // c c o o
    const __m128 second =
        _mm_shuffle_ps(secondRest, secondWords, _MM_SHUFFLE(1, 1, 0, 0));  // c c o o
    __m128i bits =
        _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));  // c o c o
    const __m128i size = _mm_and_si128(bits, magnitude);
    const __m128i nan = _mm_cmpgt_epi32(size, infinity);
    bits = _mm_andnot_si128(_mm_cmpeq_epi32(size, _mm_setzero_si128()), bits);
    const __m128i key =
        _mm_or_si128(_mm_xor_si128(bits, _mm_or_si128(_mm_srai_epi32(bits, 31), top)), nan);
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

// The count of one output, from its zone held in its element, then the
// slide of its window to the next output's: bar i-N leaves, bar i joins (a
// NaN's place is after the prices'). `leaving` points at the place of the
// leaving bar's close; every tag's place is every other Place.
template <bool kInstruction>
VELT_FORCE_INLINE void CountAndSlide(float* output, const Place* leaving, int32_t n, Marks& m,
                                     uint32_t& nans, uint32_t prices, float windowAll) {
  uint32_t zone;
  std::memcpy(&zone, output, sizeof zone);
  float hits = windowAll;
  if (zone != kNaNZone) {
    const uint32_t from = zone & 0xffffu, to = zone >> 16;
    const uint32_t inZone = from < to ? m.Between<kInstruction>(from, to) : 0;
    hits = static_cast<float>(static_cast<int64_t>(inZone) + nans);
  }
  *output = hits;
  const Place* joining = leaving + 4 * static_cast<ptrdiff_t>(n);
  const uint32_t outClose = leaving[0], outOpen = leaving[2];
  const uint32_t inClose = joining[0], inOpen = joining[2];
  m.Unmark(outClose);
  m.Unmark(outOpen);
  m.Mark(inClose);
  m.Mark(inOpen);
  nans += (inClose >= prices) + (inOpen >= prices);
  nans -= (outClose >= prices) + (outOpen >= prices);
}

// Outputs s ... s+c-1 read bars s-N ... s+c-1 (the last one for its close
// only), and every one of those bars is sorted: a piece holds as many
// outputs as fit beside one window.
template <bool kInstruction>
VELT_FORCE_INLINE void CountEveryBarSortedWith(const ZoneWork& work, ZoneScratch& scratch) {
  const Bar* const bars = work.bars;
  const int32_t n = work.n;
  const double depth = work.depth;
  const int32_t last = work.count - 1;
  uint64_t* const items = scratch.items;
  uint64_t* const spare = scratch.spare;
  const float windowAll = static_cast<float>(2 * static_cast<int64_t>(n));  // a NaN close
  const int32_t pieceOutputs = kMostItems / 2 - n;
  bool fewMoves = true;
  for (int32_t s = n + 1; s <= last;) {
    const int32_t c = std::min(pieceOutputs, last - s + 1);
    const int32_t first = s - n;
    const int32_t count = 2 * (n + c);
    // Tag 2b is the close of bar first + b, 2b + 1 its open.
    uint32_t lowestKey, highestKey, nanCount;
    ItemsOfBars(bars + first, n + c, items, &lowestKey, &highestKey, &nanCount);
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
    uint64_t* sorted =
        SortByTopBits(items, spare, count, lowestKey, highestKey, &fewMoves, scratch.counts);
    uint64_t* other = sorted == items ? spare : items;
    SortedRuns& runsOf = *reinterpret_cast<SortedRuns*>(sorted);
    PiecePlaces& places = *reinterpret_cast<PiecePlaces*>(other);
    Key* const distinct = runsOf.distinct;
    PlaceAndRun* const placeAndRun = places.placeAndRun;
    Place* const runEnd = places.runEnd;
    const Place* placeHalves =
        reinterpret_cast<const Place*>(placeAndRun);  // little-endian: the place first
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
    Place* const floorFirst = runsOf.floorFirst;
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
      at[w] = begin[w] < runs
                  ? FirstRunNotAbove(distinct, runs, ValueOfOrderedKey(distinct[begin[w]]), depth)
                  : runs;
    }
    auto floorOf = [&](uint32_t run, uint32_t& from) {
      const double ref = ValueOfOrderedKey(distinct[run]);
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
    // and the other lane's work fills that wait.
    Marks& firstHalf = places.halves[0];
    Marks& secondHalf = places.halves[1];
    firstHalf.Clear(static_cast<uint32_t>(count));
    secondHalf.Clear(static_cast<uint32_t>(count));
    const int32_t part = (c + 1) / 2;  // outputs of the first lane; the second has c - part
    // The window of a lane's first output s + k0: bars first + k0 ... s + k0 - 1.
    auto markWindow = [&](Marks& m, int32_t k0) {
      uint32_t nans = 0;
      for (int32_t b = k0; b < k0 + n; ++b) {
        m.Mark(place(2 * b));
        m.Mark(place(2 * b + 1));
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
      const float refValue = bars[s + k].close;
      const uint32_t run = placeAndRun[2 * (s + k - first)] >> 16;
      const uint32_t zone =
          refValue == refValue ? floorFirst[run] | (uint32_t{runEnd[run]} << 16) : kNaNZone;
      std::memcpy(&work.out[s + k], &zone, sizeof zone);
    }
    // Output s + k, then its lane's window slides to the next output's. The
    // slide after a lane's last output moves its window onto bars that the
    // piece still holds, and nothing reads it.
    float* const out = work.out + s;
    const int32_t paired = c - part;
    for (int32_t k = 0; k < paired; ++k) {
      CountAndSlide<kInstruction>(out + k, placeHalves + 4 * k, n, firstHalf, firstNaNs, prices,
                                  windowAll);
      CountAndSlide<kInstruction>(out + part + k, placeHalves + 4 * (part + k), n, secondHalf,
                                  secondNaNs, prices, windowAll);
    }
    for (int32_t k = paired; k < part; ++k) {
      CountAndSlide<kInstruction>(out + k, placeHalves + 4 * k, n, firstHalf, firstNaNs, prices,
                                  windowAll);
    }
    s += c;
  }
}

}  // namespace

void CountEveryBarSorted(const ZoneWork& w, ZoneScratch& s) {
  CountEveryBarSortedWith<false>(w, s);
}

#if VELT_POPCNT_KERNELS
__attribute__((target("popcnt"))) void CountEveryBarSortedPopcnt(const ZoneWork& w,
                                                                 ZoneScratch& s) {
  CountEveryBarSortedWith<true>(w, s);
}
#endif

}  // namespace velt

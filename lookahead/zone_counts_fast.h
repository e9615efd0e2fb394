// The zone counts from ranks instead of testing every earlier price again
// for every bar: what both ways of it share.
//
// Whether a price p counts depends on d = ref - p formed in double, which
// falls as p grows (a rounded difference is monotone): "d not above T" holds
// from some price on, "d not below 0" up to ref, and a NaN p always counts.
// So the prices that count are those with a key (an order-preserving code of
// the float) from a floor to a ceiling, plus the NaNs. The ceiling is ref's
// own key; the floor is decided by the exact test itself, so every count is
// exactly that of the tests one by one.
//
// The outputs are taken in pieces of consecutive bars, and the prices a
// piece needs are sorted once, as items (key, tag) in a scratch area:
//  - zone_counts_fast_sorted.cpp: every price of every bar a piece's windows
//    reach, while a piece holds at least half a window of outputs (windows
//    up to kMostSortedWindow bars);
//  - zone_counts_fast_long.cpp: longer windows, where the bars inside every
//    window of the piece are placed by bisection instead of sorted.
#pragma once

#include <cstdint>

#include "frame/record.h"
#include "frame/regime_edge.h"
#include "lookahead/float_key.h"
#include "lookahead/item_sort.h"
#include "lookahead/zone_counts.h"
#include "platform/tuning.h"

namespace velt {

// Where the ways change: windows shorter than kZoneFewBars (platform/
// tuning.h) take the tests one by one (the 32-bit build counts bits without
// the processor's instruction and has half the registers, so the ranks pay
// from longer windows there); a piece sorts at most kMostItems items;
// windows up to kMostSortedWindow bars sort every bar, in pieces of
// kMostItems / 2 - N outputs; longer windows take pieces of
// kLongWindowPiece outputs.
inline constexpr int32_t kMostItems = 10240;
inline constexpr int32_t kMostSortedWindow = kMostItems / 3;
inline constexpr int32_t kLongWindowPiece = kMostItems / 6;

// Regime edges: the shortest window of the ranks; the first bar of a
// second piece of sorted outputs (the first piece of every window up to
// kMostSortedWindow ends at bar kMostItems / 2); the longest window sorted
// and the first bar of a second piece beyond it.
inline constexpr RegimeEdge ZoneCountEdges[] = {
    {.p1 = kZoneFewBars},
    {.bars = kMostItems / 2 + 2, .p1 = 100},
    {.bars = kMostSortedWindow + 2 + kLongWindowPiece, .p1 = kMostSortedWindow},
};

inline constexpr uint32_t kNaNKey = 0xffffffffu;  // every NaN

// A key whose order is the order of the values: zeros of both signs share
// one key, every NaN has the key above +infinity.
inline uint32_t KeyOf(float v) { return v != v ? kNaNKey : OrderedKeyOf(v); }

// "d not above the depth" for the price of key k (true for the NaN key).
inline bool NotAboveDepth(double ref, double depth, uint32_t k) {
  return !(ref - static_cast<double>(ValueOfOrderedKey(k)) > depth);
}

// The lowest key of the zone below ref, or kHighestKey + 1 where no price
// lies in it.
inline uint32_t ZoneFloor(double ref, double depth) {
  return FirstKeyWhere(ref - depth,
                       [ref, depth](float p) { return !(ref - static_cast<double>(p) > depth); });
}

// A piece's items (one more than the most a piece sorts, for the NaN key
// after the distinct keys), the room their sorts need beside them, and the
// sorts' counts: a scratch area's worth. Once sorted, the items lie in one
// of the two buffers; each way then lays its own working arrays over the
// two (a struct per buffer, see its file).
struct ZoneScratch {
  uint64_t items[kMostItems + 2];
  uint64_t spare[kMostItems + 2];
  DigitCounts counts;
};

// Arrays laid over a buffer of items: may alias the items they replace.
using Key = uint32_t __attribute__((may_alias));
using Place = uint16_t __attribute__((may_alias));
using PlaceAndRun = uint32_t __attribute__((may_alias));  // a tag's place, and its run above

// Both ways, for windows of kZoneFewBars bars or more and at least one
// output: the sorted one for windows up to kMostSortedWindow bars, with the
// processor's population count or without.
void CountEveryBarSorted(const ZoneWork& w, ZoneScratch& s);        // zone_counts_fast_sorted.cpp
void CountEveryBarSortedPopcnt(const ZoneWork& w, ZoneScratch& s);  // where VELT_POPCNT_KERNELS
void CountLongWindows(const ZoneWork& w, ZoneScratch& s);           // zone_counts_fast_long.cpp

}  // namespace velt

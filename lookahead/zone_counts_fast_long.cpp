// The zone counts of windows longer than kMostSortedWindow bars, where a
// piece of outputs cannot sort every bar its windows reach beside half a
// window of outputs.
//
// Invariant: for the piece of outputs s ... s+c-1, bars s-N ... s-N+c-2
// leave the window on the way and bars s ... s+c-2 join it (the moving
// bars); bars s-N+c-1 ... s-1 lie in every window of the piece (the fixed
// bars). Sorted together: the moving bars' prices, and for each output the
// key just below its floor and its ceiling (the close's key) as thresholds,
// which sort after prices of the same key. Each fixed price is placed by
// bisection before the first sorted key not below its own, and counted at
// that place; a running sum of those counts gives the fixed prices up to
// each place. The moving bars in the window are one byte per place. Output
// i counts the marks and the fixed prices from its floor's threshold up to
// its ceiling's, plus the window's NaNs; then bar i-N leaves and bar i joins.
//
// Three bars, N = 1, T = 1 (the same steps as a long window, scaled down):
// closes 10, 11, 10.5 and opens 9, 10.2, 10. The piece holds output 2; no
// bar moves, bar 1 is fixed. Sorted: the key just below 9.5 (bar 2's floor,
// 10.5 - 9.5 being exactly 1) at place 0 and 10.5 (its ceiling) at place 1.
// Bar 1's prices: 11 sorts after every key (place 2, beyond the sorted
// keys: not counted), 10.2 before 10.5 (place 1). Fixed prices up to each
// place: 0, 1. Output 2: no marks, 1 - 0 fixed prices between its two
// places: 1, as the tests one by one give.
//
// The sort is by digits (item_sort.h): the keys of a piece are far apart
// (thresholds beside prices), where moving them by their top bits would
// leave too many out of order.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lookahead/bisection.h"
#include "lookahead/window_marks.h"
#include "lookahead/zone_counts_fast.h"

namespace velt {

namespace {

using Marks = ByteMarks<kMostItems>;

// Laid over the buffer the sort did not leave its items in.
struct LongPlaces {
  Key place[kMostItems];  // by tag: its place
  Marks marks;            // the moving bars in the window
};
// Laid over the sorted items once they are read, each word written behind
// the reading of the items.
struct LongKeys {
  Key keys[kMostItems];       // by place
  Key fixedUpTo[kMostItems];  // the fixed prices placed up to each place
};
static_assert(sizeof(LongPlaces) <= sizeof(ZoneScratch::items));
static_assert(sizeof(LongKeys) <= sizeof(ZoneScratch::items));

}  // namespace

void CountLongWindows(const ZoneWork& work, ZoneScratch& scratch) {
  const Bar* const bars = work.bars;
  const int32_t n = work.n;
  const double depth = work.depth;
  const int32_t last = work.count - 1;
  uint64_t* const items = scratch.items;
  uint64_t* const spare = scratch.spare;
  const float windowAll = static_cast<float>(2 * static_cast<int64_t>(n));  // a NaN close
  const int32_t pieceOutputs = kLongWindowPiece;
  for (int32_t s = n + 1; s <= last;) {
    const int32_t c = std::min(pieceOutputs, last - s + 1);
    // Bars s-N ... s-N+c-2 leave the windows, bars s ... s+c-2 join them.
    const int32_t leaveFirst = s - n;
    const int32_t firstOfAll = s - n + c - 1;
    const int32_t moving = 2 * (c - 1);
    auto slot = [&](int32_t j) { return j < s ? j - leaveFirst : (c - 1) + (j - s); };

    int32_t count = 0;
    for (int32_t d = 0; d < moving; ++d) {
      const Bar& bar = bars[d < c - 1 ? leaveFirst + d : s + (d - (c - 1))];
      items[count] = Item(KeyOf(bar.close), static_cast<uint32_t>(count));
      ++count;
      items[count] = Item(KeyOf(bar.open), static_cast<uint32_t>(count));
      ++count;
    }
    const int32_t thresholds = count;
    for (int32_t k = 0; k < c; ++k) {
      const float refValue = bars[s + k].close;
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
    uint64_t* sorted = SortByDigits(items, spare, count, lowestKey, highestKey, scratch.counts);
    LongPlaces& placed = *reinterpret_cast<LongPlaces*>(sorted == items ? spare : items);
    LongKeys& sortedKeys = *reinterpret_cast<LongKeys*>(sorted);
    Key* const place = placed.place;
    Key* const keys = sortedKeys.keys;
    for (int32_t p = 0; p < count; ++p) {
      const uint64_t x = sorted[p];  // read before word p is written
      place[static_cast<uint32_t>(x)] = static_cast<uint32_t>(p);
      keys[p] = static_cast<uint32_t>(x >> 32);
    }
    Marks& marks = placed.marks;
    marks.Clear(static_cast<uint32_t>(count));
    Key* const fixedUpTo = sortedKeys.fixedUpTo;

    // The window of output s.
    uint32_t nans = 0;
    for (int32_t j = leaveFirst; j <= firstOfAll - 1; ++j) {
      const int32_t d = slot(j);
      marks.Mark(place[2 * d]);
      marks.Mark(place[2 * d + 1]);
      nans += (bars[j].close != bars[j].close) + (bars[j].open != bars[j].open);
    }
    std::memset(fixedUpTo, 0, static_cast<size_t>(count) * sizeof *fixedUpTo);
    for (int32_t j = firstOfAll; j <= s - 1; ++j) {
      for (const float v : {bars[j].close, bars[j].open}) {
        const uint32_t at = FirstNotBelow(keys, static_cast<uint32_t>(count), KeyOf(v));
        if (at < static_cast<uint32_t>(count)) ++fixedUpTo[at];
        nans += v != v;
      }
    }
    for (int32_t p = 1; p < count; ++p) fixedUpTo[p] += fixedUpTo[p - 1];

    for (int32_t k = 0;; ++k) {
      const int32_t i = s + k;
      const float refValue = bars[i].close;
      float hits = windowAll;
      if (refValue == refValue) {
        // Window prices placed before the ceiling and not before floor - 1
        // (which sorts after the prices of its own key).
        uint32_t inZone = 0;
        const uint32_t floorPlace = place[thresholds + 2 * k];
        const uint32_t ceilingPlace = place[thresholds + 2 * k + 1];
        if (keys[floorPlace] < keys[ceilingPlace]) {
          inZone = marks.Between(floorPlace, ceilingPlace) + fixedUpTo[ceilingPlace] -
                   fixedUpTo[floorPlace];
        }
        hits = static_cast<float>(static_cast<int64_t>(inZone) + nans);
      }
      work.out[i] = hits;
      if (k == c - 1) break;
      // Slide: bar i-N leaves, bar i joins.
      const int32_t out = slot(i - n), in = slot(i);
      marks.Unmark(place[2 * out]);
      marks.Unmark(place[2 * out + 1]);
      marks.Mark(place[2 * in]);
      marks.Mark(place[2 * in + 1]);
      const Bar& leaving = bars[i - n];
      const Bar& joining = bars[i];
      nans += (joining.close != joining.close) + (joining.open != joining.open);
      nans -= (leaving.close != leaving.close) + (leaving.open != leaving.open);
    }
    s += c;
  }
}

}  // namespace velt

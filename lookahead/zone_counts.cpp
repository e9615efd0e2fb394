#include "lookahead/zone_counts.h"

#include "frame/integer.h"
#include "frame/scratch.h"
#include "frame/shape.h"
#include "lookahead/zone_counts_fast.h"
#include "platform/cpu_features.h"

namespace velt {

namespace {
// A difference d = ref - p lies in the zone unless it is above the depth or
// below 0, so a NaN difference counts. (Added to the count as 1 or 0, so
// that the test against 0 needs no branch: earlier prices lie above or
// below the close about as often, and a branch on it would be guessed wrong
// half the time.)
bool InZone(double d, double depth) { return !(d > depth) && !(d < 0.0); }
}  // namespace

bool ReadZoneCall(const CalcRecord& r, ZoneWork* w) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return false;
  w->n = IntegerValueOf(r.param1);
  if (w->n < 1) return false;
  w->depth = r.param2[0];
  w->bars = r.bars;
  w->count = BarCount(r);
  w->out = r.result;
  return true;
}

// For every bar i from the last down to N+1: how many of the closes, then the
// opens, of bars i-1 ... i-N lie from T below bar i's close up to it.
void CountOneByOne(const ZoneWork& w) {
  for (int32_t i = w.count - 1; i >= w.n + 1; --i) {
    const double ref = w.bars[i].close;
    int64_t hits = 0;
    for (int32_t j = i - 1; j >= i - w.n; --j) {
      hits += InZone(ref - static_cast<double>(w.bars[j].close), w.depth);
    }
    for (int32_t j = i - 1; j >= i - w.n; --j) {
      hits += InZone(ref - static_cast<double>(w.bars[j].open), w.depth);
    }
    w.out[i] = static_cast<float>(hits);
  }
}

int32_t ZoneCountLiteral(const CalcRecord& r) {
  ZoneWork w;
  if (!ReadZoneCall(r, &w)) return -1;
  CountOneByOne(w);
  return 0;
}

// The tests one by one for short windows and where every scratch area is
// taken; elsewhere ranks, with every bar sorted while a piece of outputs
// holds at least half a window (the bars in all windows of a piece placed
// by bisection beyond).
int32_t ZoneCount(const CalcRecord& r) {
  ZoneWork w;
  if (!ReadZoneCall(r, &w)) return -1;
  if (w.count - 1 <= w.n) return 0;
  if (w.n < kZoneFewBars) {
    CountOneByOne(w);
    return 0;
  }
  Scratch scratch;
  if (!scratch.Taken()) {
    CountOneByOne(w);
    return 0;
  }
  ZoneScratch& s = scratch.As<ZoneScratch>();
  if (w.n <= kMostSortedWindow) {
#if VELT_POPCNT_KERNELS
    if (Cpu().popcnt) {
      CountEveryBarSortedPopcnt(w, s);
      return 0;
    }
#endif
    CountEveryBarSorted(w, s);
  } else {
    CountLongWindows(w, s);
  }
  return 0;
}

}  // namespace velt

#include "lookahead/zone_counts.h"

#include "frame/integer.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"

namespace velt {

namespace {
// A difference d = ref - p lies in the zone unless it is above the depth or
// below 0, so a NaN difference counts. (Added to the count as 1 or 0, so
// that the test against 0 needs no branch: earlier prices lie above or
// below the close about as often, and a branch on it would be guessed wrong
// half the time.)
bool InZone(double d, double depth) { return !(d > depth) && !(d < 0.0); }
}  // namespace

// For every bar i from the last down to N+1: how many of the closes, then the
// opens, of bars i-1 ... i-N lie from T below bar i's close up to it. Elements
// 0 ... N keep the host's values.
int32_t ZoneCountLiteral(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  const double depth = r.param2[0];
  if (n < 1) return -1;

  const int32_t last = BarCount(r) - 1;
  if (last <= n) return 0;
  for (int32_t i = last; i >= n + 1; --i) {
    const double ref = r.bars[i].close;
    int64_t hits = 0;
    for (int32_t j = i - 1; j >= i - n; --j) {
      hits += InZone(ref - static_cast<double>(r.bars[j].close), depth);
    }
    for (int32_t j = i - 1; j >= i - n; --j) {
      hits += InZone(ref - static_cast<double>(r.bars[j].open), depth);
    }
    r.result[i] = static_cast<float>(hits);
  }
  return 0;
}

// For every bar i from the first to the last: the volume of bars i+1 ...
// last whose close is not above (mode 1) or not below (mode 2) the chosen
// field of bar i, summed in single precision in index order. A close equal
// to the value, or a NaN on either side, adds to both sums.
int32_t ForwardVolumeSumLiteral(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  int32_t code;
  if (!CodeFromParam(r.param1, 10, &code)) return -1;
  const Field field = FieldOfCode(CodeSet::Ext, code);
  int32_t mode = IntegerValueOf(r.param2);
  if (mode < 1) mode = 1;
  if (mode > 2) mode = 2;

  const int32_t count = BarCount(r);
  for (int32_t i = 0; i < count; ++i) {
    const float value = FieldOfBar(r, field, i);
    float below = 0.0f;
    float above = 0.0f;
    for (int32_t j = i + 1; j < count; ++j) {
      const Bar& later = r.bars[j];
      if (!(later.close > value)) below = below + later.volume;
      if (!(later.close < value)) above = above + later.volume;
    }
    r.result[i] = mode == 1 ? below : above;
  }
  return 0;
}

int32_t ZoneCount(const CalcRecord& r) { return ZoneCountRanked(r); }
int32_t ForwardVolumeSum(const CalcRecord& r) { return ForwardVolumeSumLanes(r); }

}  // namespace velt

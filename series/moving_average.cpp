#include "series/moving_average.h"

#include <cstddef>
#include <limits>

#include "frame/column.h"
#include "frame/integer.h"
#include "frame/shape.h"
#include "platform/cpu_features.h"
#include "series/window_average.h"

namespace velt {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// What a call averages: the column of values, the window length, the first
// written index and the precision of the sums. `first` is -1 for a refused
// call.
struct Averages {
  FloatColumn values;
  WindowRange range;
  SumPrecision precision;
};

constexpr Averages kRefused = {{nullptr, 0}, {-1, 0, 0}, SumPrecision::Double};

FloatColumn BarField(const CalcRecord& r, Field field) {
  FloatColumn c;
  ColumnOfField(r, field, &c);
  return c;
}

Averages OfClose(const CalcRecord& r, int64_t first, int64_t n) {
  return {BarField(r, Field::Close),
          {static_cast<int32_t>(first), BarCount(r), static_cast<int32_t>(n)},
          SumPrecision::Double};
}

Averages CloseAveragePlan(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return kRefused;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return kRefused;
  return OfClose(r, n - 1, n);
}

Averages HundredMinusPlan(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return kRefused;
  const int64_t n = 100 - static_cast<int64_t>(IntegerValueOf(r.param1));
  if (n <= 0 || n > kInt32Max) return kRefused;
  return OfClose(r, n - 1, n);
}

// The first index of an average over a series that starts at param1Start,
// or -1 when the window length is not positive or the index leaves int32.
int64_t SeriesFirstIndex(const CalcRecord& r, int32_t n) {
  if (n <= 0) return -1;
  const int64_t first = static_cast<int64_t>(r.param1Start) + n - 1;
  return first > kInt32Max ? -1 : first;
}

Averages FromSeriesStartPlan(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return kRefused;
  const int32_t n = IntegerValueOf(r.param2);
  const int64_t first = SeriesFirstIndex(r, n);
  if (first < 0) return kRefused;
  return OfClose(r, first, n);
}

Averages SeriesPlan(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return kRefused;
  const int32_t n = IntegerValueOf(r.param2);
  const int64_t first = SeriesFirstIndex(r, n);
  if (first < 0) return kRefused;
  return {{reinterpret_cast<const unsigned char*>(r.param1), sizeof(float)},
          {static_cast<int32_t>(first), BarCount(r), n},
          SumPrecision::Double};
}

Averages FieldPlan(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return kRefused;
  const int32_t code = IntegerValueOf(r.param2);
  const int32_t count = BarCount(r);
  if (code <= 0 || code > 4 || count == 0) return kRefused;
  // The window length is the last element of the series.
  const int32_t n = IntegerValue(r.param1[count - 1]);
  if (n < 1) return kRefused;
  static constexpr Field kFields[] = {Field::Open, Field::High, Field::Low, Field::Close};
  return {BarField(r, kFields[code - 1]), {n - 1, count, n}, SumPrecision::Single};
}

// Writes the averages of a call and returns its first index: the sliding
// sum where it is exact and worth its start, the ordered sums elsewhere.
// Where the sliding sum meets a NaN or an infinity, the ordered sums take
// the windows that hold it and the sliding sum starts again after them.
int32_t Fill(const CalcRecord& r, const Averages& a) {
  const WindowRange& w = a.range;
  if (w.first < 0 || w.first >= w.count) return w.first;
  const CpuWay way = Cpu().way;
  const int32_t shortest = way == CpuWay::Baseline ? kSlidingFromLength : kSlidingFromLengthWide;
  for (int32_t from = w.first; from < w.count;) {
    const bool slide = w.n >= shortest && w.count - from >= kSlidingFromWindows;
    const SlidingStop s =
        slide ? SlidingWindowAverages(a.values, {from, w.count, w.n}, a.precision, r.result, way)
              : SlidingStop{from, -1};
    if (s.written >= w.count) break;
    const int32_t to = s.resume < 0 ? w.count : s.resume;
    OrderedWindowAverages(a.values, {s.written, to, w.n}, a.precision, r.result, way);
    from = to;
  }
  return w.first;
}

int32_t FillLiterally(const CalcRecord& r, const Averages& a) {
  if (a.range.first >= 0) LiteralWindowAverages(a.values, a.range, a.precision, r.result);
  return a.range.first;
}

}  // namespace

int32_t CloseAverage(const CalcRecord& r) { return Fill(r, CloseAveragePlan(r)); }
int32_t CloseAverageOfHundredMinus(const CalcRecord& r) { return Fill(r, HundredMinusPlan(r)); }
int32_t CloseAverageFromSeriesStart(const CalcRecord& r) { return Fill(r, FromSeriesStartPlan(r)); }
int32_t SeriesAverage(const CalcRecord& r) { return Fill(r, SeriesPlan(r)); }
int32_t FieldAverage(const CalcRecord& r) { return Fill(r, FieldPlan(r)); }

int32_t CloseAverageLiteral(const CalcRecord& r) { return FillLiterally(r, CloseAveragePlan(r)); }
int32_t CloseAverageOfHundredMinusLiteral(const CalcRecord& r) {
  return FillLiterally(r, HundredMinusPlan(r));
}
int32_t CloseAverageFromSeriesStartLiteral(const CalcRecord& r) {
  return FillLiterally(r, FromSeriesStartPlan(r));
}
int32_t SeriesAverageLiteral(const CalcRecord& r) { return FillLiterally(r, SeriesPlan(r)); }
int32_t FieldAverageLiteral(const CalcRecord& r) { return FillLiterally(r, FieldPlan(r)); }

}  // namespace velt

#include "series/moving_average.h"

#include <limits>

#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// The average of a window of n values ending at index i, summed afresh in
// double from the newest value back, rounded once to float.
template <typename ValueAt>
float WindowAverage(ValueAt value_at, int32_t i, int32_t n) {
  double sum = 0.0;
  for (int32_t j = i; j > i - n; --j) sum += static_cast<double>(value_at(j));
  return static_cast<float>(sum / static_cast<double>(n));
}

// The same window with the running sum held in single precision.
template <typename ValueAt>
float SingleWindowAverage(ValueAt value_at, int32_t i, int32_t n) {
  float sum = 0.0f;
  for (int32_t j = i; j > i - n; --j) sum = sum + value_at(j);
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
}

// Writes the window average of every bar from `first` on and returns `first`.
template <typename ValueAt>
int32_t FillAverages(const CalcRecord& r, int32_t first, int32_t n, ValueAt value_at) {
  const int32_t count = BarCount(r);
  for (int32_t i = first; i < count; ++i) r.result[i] = WindowAverage(value_at, i, n);
  return first;
}

auto CloseOf(const CalcRecord& r) {
  return [bars = r.bars](int32_t j) { return bars[j].close; };
}

}  // namespace

int32_t CloseAverage(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  return FillAverages(r, n - 1, n, CloseOf(r));
}

int32_t CloseAverageOfHundredMinus(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int64_t n = 100 - static_cast<int64_t>(IntegerValueOf(r.param1));
  if (n <= 0 || n > kInt32Max) return -1;
  return FillAverages(r, static_cast<int32_t>(n - 1), static_cast<int32_t>(n), CloseOf(r));
}

namespace {
// The first index of an average over a series that starts at param1Start,
// or -1 when the window length is not positive or the index leaves int32.
int64_t SeriesFirstIndex(const CalcRecord& r, int32_t n) {
  if (n <= 0) return -1;
  const int64_t first = static_cast<int64_t>(r.param1Start) + n - 1;
  return first > kInt32Max ? -1 : first;
}
}  // namespace

int32_t CloseAverageFromSeriesStart(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return -1;
  const int32_t n = IntegerValueOf(r.param2);
  const int64_t first = SeriesFirstIndex(r, n);
  if (first < 0) return -1;
  return FillAverages(r, static_cast<int32_t>(first), n, CloseOf(r));
}

int32_t SeriesAverage(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return -1;
  const int32_t n = IntegerValueOf(r.param2);
  const int64_t first = SeriesFirstIndex(r, n);
  if (first < 0) return -1;
  return FillAverages(r, static_cast<int32_t>(first), n,
                      [series = r.param1](int32_t j) { return series[j]; });
}

int32_t FieldAverage(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndNumber)) return -1;
  const int32_t code = IntegerValueOf(r.param2);
  const int32_t count = BarCount(r);
  if (code <= 0 || code > 4 || count == 0) return -1;
  // The window length is the last element of the series.
  const int32_t n = IntegerValue(r.param1[count - 1]);
  if (n < 1) return -1;
  static constexpr float Bar::*kFields[] = {&Bar::open, &Bar::high, &Bar::low, &Bar::close};
  auto field = [bars = r.bars, member = kFields[code - 1]](int32_t j) { return bars[j].*member; };
  for (int32_t i = n - 1; i < count; ++i) r.result[i] = SingleWindowAverage(field, i, n);
  return n - 1;
}

}  // namespace velt

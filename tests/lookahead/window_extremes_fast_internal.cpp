#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lookahead/fast_path_support.h"
#include "lookahead/window_extremes.h"

namespace velt::test {
namespace {

struct WindowFunction {
  const char* name;
  int32_t (*fast)(const CalcRecord&);
  int32_t (*literal)(const CalcRecord&);
};
const WindowFunction kFunctions[] = {
    {"HHH", WindowHighest, WindowHighestLiteral},
    {"HLL", WindowLowest, WindowLowestLiteral},
};

// Bars whose four prices are four different series of one kind.
std::vector<Bar> PriceBars(SeriesKind kind, size_t size, uint32_t seed) {
  const auto open = MakeSeries(kind, size, seed);
  const auto high = MakeSeries(kind, size, seed + 1);
  const auto low = MakeSeries(kind, size, seed + 2);
  const auto close = MakeSeries(kind, size, seed + 3);
  std::vector<Bar> bars(size);
  for (size_t i = 0; i < size; ++i) {
    bars[i].open = open[i];
    bars[i].high = high[i];
    bars[i].low = low[i];
    bars[i].close = close[i];
  }
  return bars;
}

// Every window length that has its own case: none, one bar, lengths that do
// and do not divide the series, the whole series and beyond.
std::vector<float> Lengths(size_t size) {
  const auto n = static_cast<float>(size);
  return {-3.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.9f, 7.0f, 16.0f, n - 1.0f, n, n + 1.0f, 2147483520.0f};
}

TEST(WindowExtremesFast, SameBitsAsTheWindowLoop) {
  uint32_t seed = 1;
  for (SeriesKind kind : kAllKinds) {
    for (size_t size : {0u, 1u, 2u, 3u, 7u, 16u, 50u, 203u}) {
      DirectRecord rec(PriceBars(kind, size, seed += 4));
      for (float code : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        for (float n : Lengths(size)) {
          for (const WindowFunction& f : kFunctions) {
            rec.p1 = code;
            rec.p2 = n;
            const int32_t literalResult = rec.Call(f.literal);
            const auto literal = rec.OutBits();
            EXPECT_EQ(literalResult, rec.Call(f.fast));
            EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
                << f.name << ", " << KindName(kind) << ", " << size << " bars, code " << code
                << ", N " << n;
          }
        }
      }
    }
  }
}

// A few NaNs far apart: long NaN-free stretches taken by blocks, windows that
// reach a NaN from before, start on one, or end on one, and NaNs at the
// first and the last bar.
TEST(WindowExtremesFast, SparseNaNsKeepTheWindowLoopsBits) {
  const float nan = FromBits(0x7fc00123u);
  const float signalling = FromBits(0xff800456u);
  const std::vector<std::vector<size_t>> placements = {
      {200}, {0, 257}, {499}, {3, 4, 150, 151, 152, 420}, {0, 499}};
  uint32_t seed = 7;
  for (const auto& at : placements) {
    std::vector<Bar> bars = PriceBars(SeriesKind::FewValues, 500, seed += 4);
    for (size_t k = 0; k < at.size(); ++k) {
      Bar& b = bars[at[k]];
      b.open = b.high = b.low = b.close = (k % 2 == 0) ? nan : signalling;
    }
    DirectRecord rec(bars);
    for (float n : {1.0f, 2.0f, 5.0f, 64.0f, 149.0f, 150.0f, 151.0f, 300.0f, 499.0f, 500.0f, 900.0f}) {
      for (const WindowFunction& f : kFunctions) {
        rec.p1 = 4.0f;
        rec.p2 = n;
        rec.Call(f.literal);
        const auto literal = rec.OutBits();
        rec.Call(f.fast);
        EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal)) << f.name << ", N " << n << ", NaN at " << at[0];
      }
    }
  }
}

// The tie rule in the smallest cases: equal zeros, and an extreme repeated
// at both ends of a block.
TEST(WindowExtremesFast, TiesGoToTheLaterBar) {
  const float z = 0.0f, m = -0.0f;
  const std::vector<std::vector<float>> series = {
      {m, z, m, z, m, z, m}, {z, m, z, m, z, m}, {1, 1, m, z, 1, 1, z, m}, {2, m, m, 2, z, z, 2}};
  for (const auto& closes : series) {
    std::vector<Bar> bars(closes.size());
    for (size_t i = 0; i < closes.size(); ++i) bars[i].close = closes[i];
    DirectRecord rec(bars);
    for (float n : {2.0f, 3.0f, 4.0f, 5.0f}) {
      for (const WindowFunction& f : kFunctions) {
        rec.p2 = n;
        rec.Call(f.literal);
        const auto literal = rec.OutBits();
        rec.Call(f.fast);
        EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal)) << f.name << " N " << n;
      }
    }
  }
}

TEST(WindowExtremesFast, RefusesAsTheWindowLoopDoes) {
  DirectRecord rec(PriceBars(SeriesKind::Prices, 5, 3));
  for (const WindowFunction& f : kFunctions) {
    rec.p1 = -1.0f;
    EXPECT_EQ(-1, rec.Call(f.fast)) << f.name;
    EXPECT_EQ(-1, rec.Call(f.literal)) << f.name;
    rec.p1 = 0.0f;
    rec.hasP2 = false;
    EXPECT_EQ(-1, rec.Call(f.fast)) << f.name;
    rec.hasP2 = true;
    for (uint32_t bits : rec.OutBits()) EXPECT_EQ(DirectRecord::kMarker, bits);
  }
}

}  // namespace
}  // namespace velt::test

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lookahead/fast_path_support.h"
#include "lookahead/zone_counts.h"

namespace velt::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

// Closes, opens, volumes and ExtBar word +0 from four series of a kind.
DirectRecord KindBars(SeriesKind closeKind, SeriesKind otherKind, size_t size, uint32_t seed) {
  DirectRecord rec{std::vector<Bar>(size)};
  const auto close = MakeSeries(closeKind, size, seed);
  const auto open = MakeSeries(otherKind, size, seed + 1);
  const auto volume = MakeSeries(otherKind, size, seed + 2);
  const auto ext = MakeSeries(otherKind, size, seed + 3);
  for (size_t i = 0; i < size; ++i) {
    rec.bars[i].close = close[i];
    rec.bars[i].open = open[i];
    rec.bars[i].volume = volume[i];
    rec.ext[i].word[0] = ext[i];
  }
  return rec;
}

void ExpectSameCounts(DirectRecord& rec, float n, float depth, const std::string& what) {
  rec.p1 = n;
  rec.p2 = depth;
  const int32_t literalResult = rec.Call(ZoneCountLiteral);
  const auto literal = rec.OutBits();
  EXPECT_EQ(literalResult, rec.Call(ZoneCountRanked));
  EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
      << what << ", " << rec.bars.size() << " bars, N " << n << ", T " << depth;
}

TEST(ZoneCountRanked, SameCountsAsTheTestsOneByOne) {
  const float depths[] = {1.0f,  0.0f,   -0.0f, -1.0f, 0.002f, 0.003f,
                          1e-40f, 1e30f, kInf,  -kInf, std::numeric_limits<float>::quiet_NaN()};
  uint32_t seed = 11;
  for (SeriesKind kind : kAllKinds) {
    for (size_t size : {0u, 1u, 2u, 15u, 16u, 17u, 21u, 22u, 23u, 27u, 129u, 700u, 2100u}) {
      DirectRecord rec = KindBars(kind, kind, size, seed += 4);
      // Around the switches from the tests one by one (N of 14 natively,
      // 20 in 32-bit code), N of 1, of the last bar and beyond, and windows
      // that reach back to bar 0.
      for (float n : {1.0f, 13.0f, 14.0f, 15.0f, 19.0f, 20.0f, 21.0f, 26.0f, 500.0f, 2048.0f, 2099.0f,
                      2100.0f, 0.0f, -3.0f}) {
        if (n > static_cast<float>(size) + 1.0f) continue;
        for (float depth : depths) ExpectSameCounts(rec, n, depth, KindName(kind));
      }
    }
  }
}

// NaNs beside infinities and signed zeros (closes of one kind, opens of
// another), and prices that are all NaN.
TEST(ZoneCountRanked, SameCountsWithNaNsBesideOtherValues) {
  const std::pair<SeriesKind, SeriesKind> kinds[] = {{SeriesKind::FewValues, SeriesKind::WithNaN},
                                                     {SeriesKind::WithNaN, SeriesKind::Magnitudes}};
  uint32_t seed = 29;
  for (const auto& [closes, opens] : kinds) {
    DirectRecord rec = KindBars(closes, opens, 6000, seed += 4);
    for (float n : {20.0f, 300.0f}) {
      for (float depth : {0.0f, 1.0f, kInf}) ExpectSameCounts(rec, n, depth, "NaNs beside others");
    }
  }
  DirectRecord allNaN{std::vector<Bar>(400)};
  for (Bar& bar : allNaN.bars) bar.close = bar.open = std::numeric_limits<float>::quiet_NaN();
  ExpectSameCounts(allNaN, 30.0f, 1.0f, "all NaN");
}

// Series long enough for several pieces of outputs, with windows around the
// change from sorting every bar of a piece to placing the bars that are in
// all its windows by bisection, and the last piece short.
TEST(ZoneCountRanked, SameCountsAcrossPieces) {
  struct Case {
    size_t size;
    float n;
  };
  const Case cases[] = {{10400, 20.0f},  {10300, 100.0f}, {6000, 2048.0f},
                        {7200, 3413.0f}, {7300, 3414.0f}, {5931, 4000.0f},
                        {12000, 9000.0f}};
  uint32_t seed = 3;
  for (const Case& c : cases) {
    for (SeriesKind kind : {SeriesKind::FewValues, SeriesKind::Prices, SeriesKind::WithNaN}) {
      DirectRecord rec = KindBars(kind, kind, c.size, seed += 4);
      for (float depth : {0.004f, 1.0f, kInf}) ExpectSameCounts(rec, c.n, depth, KindName(kind));
    }
  }
}

// A close and a depth whose zone ends just at a float: ref - p is exactly
// the depth for some prices and a rounding step off for their neighbours.
TEST(ZoneCountRanked, ZoneEndsDecidedByTheExactTest) {
  const size_t size = 300;
  DirectRecord rec{std::vector<Bar>(size)};
  // 9.75 moved by -4 ... 4 steps of a float.
  auto near = [](size_t i) {
    float v = 9.75f;
    for (int k = static_cast<int>(i % 9) - 4; k != 0; k += k < 0 ? 1 : -1) {
      v = std::nextafter(v, k < 0 ? 0.0f : 20.0f);
    }
    return v;
  };
  for (size_t i = 0; i < size; ++i) {
    rec.bars[i].close = (i % 2) ? 10.0f : near(i);
    rec.bars[i].open = (i % 3) ? near(i + 4) : 1e-30f;
  }
  for (float depth : {0.25f, 0.2500001f, 0.2499999f}) {
    for (float n : {30.0f, 150.0f}) ExpectSameCounts(rec, n, depth, "zone ends");
  }
}

// Prices a few thousand steps of a float apart, so that one digit of the
// sort covers them, over several pieces, with depths of a few steps.
TEST(ZoneCountRanked, SameCountsForPricesFewStepsApart) {
  std::mt19937 gen(17);
  auto near = [&gen] {
    float v = 1.0f;
    for (uint32_t k = gen() % 3000; k > 0; --k) v = std::nextafter(v, 2.0f);
    return v;
  };
  DirectRecord rec{std::vector<Bar>(11000)};
  for (Bar& bar : rec.bars) {
    bar.close = near();
    bar.open = near();
  }
  for (float depth : {0.0f, 1.2e-7f, 2.5e-5f}) {
    for (float n : {20.0f, 700.0f}) ExpectSameCounts(rec, n, depth, "few steps apart");
  }
}

// Closes falling one float step a bar below 10, opens all at 12: sorted by
// the top bits of their keys alone, thousands of closes share a stretch in
// the reverse of their order, far too many to set in order one by one, so
// the sort starts again by digits in the first piece and in the later ones.
// Also prices on ticks: a grid finer than the top bits around 10, which
// leaves each stretch a little out of order, and cents from 1 to about 8,
// keys further apart than the lowest 24 bits can hold.
TEST(ZoneCountRanked, SameCountsWhereTheTopBitsOfTheKeysLeaveDisorder) {
  DirectRecord falling{std::vector<Bar>(12000)};
  float v = 10.0f;
  for (Bar& bar : falling.bars) {
    bar.close = v;
    bar.open = 12.0f;
    v = std::nextafter(v, 0.0f);
  }
  for (float depth : {1e-4f, 2.5f}) ExpectSameCounts(falling, 20.0f, depth, "falling by steps");

  struct Grid {
    int firstTick, lowestTick;
    float ticksPerUnit;
    const char* what;
  };
  for (const Grid& g : {Grid{20000, 0, 2000.0f, "fine grid"}, Grid{100, 100, 100.0f, "cents from 1"}}) {
    std::mt19937 gen(23);
    DirectRecord grid{std::vector<Bar>(11000)};
    int ticks = g.firstTick;
    for (Bar& bar : grid.bars) {
      ticks = std::max(g.lowestTick, ticks + static_cast<int>(gen() % 41) - 20);
      bar.close = static_cast<float>(ticks) / g.ticksPerUnit;
      bar.open = static_cast<float>(std::max(g.lowestTick, ticks + static_cast<int>(gen() % 31) - 15)) /
                 g.ticksPerUnit;
    }
    for (float depth : {0.0f, 0.01f, 0.5f}) ExpectSameCounts(grid, 250.0f, depth, g.what);
  }
}

struct LaneWidth {
  const char* name;
  int32_t (*function)(const CalcRecord&);
};

TEST(ForwardVolumeSumLanes, SameSumsAsOneBarAtATime) {
  std::vector<LaneWidth> widths = {{"SSE2", ForwardVolumeSumSse2}};
  if (HasAvx2VolumeLanes()) widths.push_back({"AVX2", ForwardVolumeSumAvx2});
  uint32_t seed = 5;
  for (SeriesKind closeKind : kAllKinds) {
    for (SeriesKind otherKind : {SeriesKind::Magnitudes, SeriesKind::WithNaN, SeriesKind::FewValues}) {
      // Around one and two groups of both widths, and a tail.
      for (size_t size : {0u, 1u, 15u, 16u, 17u, 33u, 64u, 101u}) {
        DirectRecord rec = KindBars(closeKind, otherKind, size, seed += 4);
        for (float code : {0.0f, 5.0f}) {
          for (float mode : {1.0f, 2.0f, -4.0f, 5.0f}) {
            rec.p1 = code;
            rec.p2 = mode;
            const int32_t literalResult = rec.Call(ForwardVolumeSumLiteral);
            const auto literal = rec.OutBits();
            for (const LaneWidth& w : widths) {
              EXPECT_EQ(literalResult, rec.Call(w.function));
              EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
                  << w.name << ", closes " << KindName(closeKind) << ", volumes "
                  << KindName(otherKind) << ", " << size << " bars, code " << code << ", mode "
                  << mode;
            }
          }
        }
      }
    }
  }
}

TEST(ForwardVolumeSumLanes, RefusesAsTheLoopDoes) {
  DirectRecord rec = KindBars(SeriesKind::Prices, SeriesKind::Prices, 40, 1);
  rec.p1 = -1.0f;
  EXPECT_EQ(-1, rec.Call(ForwardVolumeSumLanes));
  rec.p1 = 0.0f;
  rec.hasP2 = false;
  EXPECT_EQ(-1, rec.Call(ForwardVolumeSumLanes));
  for (uint32_t bits : rec.OutBits()) EXPECT_EQ(DirectRecord::kMarker, bits);
}

}  // namespace
}  // namespace velt::test

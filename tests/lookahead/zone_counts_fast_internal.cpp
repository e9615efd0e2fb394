// The zone counts from ranks and the forward volume sums in lanes against
// their literal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

// Closes of one shape, opens (and volumes and ExtBar word +0) of another.
TestRecord ShapedBarsOf(Shape closeShape, Shape otherShape, int32_t size, uint64_t seed,
                        Specials closeSpecials = {}, Specials otherSpecials = {}) {
  const ShapedBars closes = MakeShapedBars(closeShape, size, seed, closeSpecials);
  const ShapedBars others = MakeShapedBars(otherShape, size, seed + 1, otherSpecials);
  std::vector<Bar> bars = others.bars;
  for (size_t i = 0; i < bars.size(); ++i) bars[i].close = closes.bars[i].close;
  TestRecord r(bars);
  r.WithExtBars(others.ext);
  return r;
}

TestRecord BarsOf(std::vector<Bar> bars) { return TestRecord(std::move(bars)); }

void ExpectSameCounts(TestRecord& r, float n, float depth, const std::string& what) {
  r.Constant(n).Param2(depth);
  EXPECT_SAME_AS_LITERAL(FastPathOf("HXD"), r)
      << what << ", " << r.Bars().size() << " bars, N " << n << ", T " << depth;
}

TEST(ZoneCountFast, SameCountsAsTheTestsOneByOne) {
  const float depths[] = {1.0f,
                          0.0f,
                          -0.0f,
                          -1.0f,
                          0.002f,
                          0.003f,
                          1e-40f,
                          1e30f,
                          kInf,
                          -kInf,
                          std::numeric_limits<float>::quiet_NaN()};
  uint64_t seed = 11;
  for (int k = 0; k < kShapes; ++k) {
    const Shape shape = static_cast<Shape>(k);
    for (int32_t size : {0, 1, 2, 15, 16, 17, 21, 22, 23, 27, 129, 700, 2100}) {
      TestRecord rec = ShapedBarsOf(shape, shape, size, seed += 4);
      // Around the switches from the tests one by one (N of 14 natively,
      // 20 in 32-bit code), N of 1, of the last bar and beyond, and windows
      // that reach back to bar 0.
      for (float n : {1.0f, 13.0f, 14.0f, 15.0f, 19.0f, 20.0f, 21.0f, 26.0f, 500.0f, 2048.0f,
                      2099.0f, 2100.0f, 0.0f, -3.0f}) {
        if (n > static_cast<float>(size) + 1.0f) continue;
        for (float depth : depths) ExpectSameCounts(rec, n, depth, ShapeName(shape));
      }
    }
  }
}

// NaNs beside infinities and signed zeros (closes of one kind, opens of
// another), and prices that are all NaN.
TEST(ZoneCountFast, SameCountsWithNaNsBesideOtherValues) {
  const Specials nans{Specials::NaNs, 11, 3, 0x03};
  const Specials none{};
  struct Pair {
    Shape closes, others;
    Specials closeSpecials, otherSpecials;
  };
  const Pair pairs[] = {{Shape::Ties, Shape::Tick, none, nans},
                        {Shape::Tick, Shape::Magnitudes, nans, none}};
  uint64_t seed = 29;
  for (const Pair& p : pairs) {
    TestRecord rec =
        ShapedBarsOf(p.closes, p.others, 6000, seed += 4, p.closeSpecials, p.otherSpecials);
    for (float n : {20.0f, 300.0f}) {
      for (float depth : {0.0f, 1.0f, kInf}) ExpectSameCounts(rec, n, depth, "NaNs beside others");
    }
  }
  std::vector<Bar> allNaN(400);
  for (Bar& bar : allNaN) bar.close = bar.open = std::numeric_limits<float>::quiet_NaN();
  TestRecord all = BarsOf(allNaN);
  ExpectSameCounts(all, 30.0f, 1.0f, "all NaN");
}

// Series long enough for several pieces of outputs, with windows around the
// change from sorting every bar of a piece to placing the bars that are in
// all its windows by bisection, and the last piece short.
TEST(ZoneCountFast, SameCountsAcrossPieces) {
  struct Case {
    size_t size;
    float n;
  };
  const Case cases[] = {{10400, 20.0f},  {10300, 100.0f}, {6000, 2048.0f}, {7200, 3413.0f},
                        {7300, 3414.0f}, {5931, 4000.0f}, {12000, 9000.0f}};
  uint64_t seed = 3;
  for (const Case& c : cases) {
    for (const Specials specials : {Specials{}, Specials{Specials::NaNs, 11, 2, 0x03}}) {
      for (Shape shape : {Shape::Ties, Shape::Tick}) {
        TestRecord rec =
            ShapedBarsOf(shape, shape, static_cast<int32_t>(c.size), seed += 4, specials, specials);
        for (float depth : {0.004f, 1.0f, kInf})
          ExpectSameCounts(rec, c.n, depth, ShapeName(shape));
      }
    }
  }
}

// A close and a depth whose zone ends just at a float: ref - p is exactly
// the depth for some prices and a rounding step off for their neighbours.
TEST(ZoneCountFast, ZoneEndsDecidedByTheExactTest) {
  const size_t size = 300;
  std::vector<Bar> bars(size);
  // 9.75 moved by -4 ... 4 steps of a float.
  auto near = [](size_t i) {
    float v = 9.75f;
    for (int k = static_cast<int>(i % 9) - 4; k != 0; k += k < 0 ? 1 : -1) {
      v = std::nextafter(v, k < 0 ? 0.0f : 20.0f);
    }
    return v;
  };
  for (size_t i = 0; i < size; ++i) {
    bars[i].close = (i % 2) ? 10.0f : near(i);
    bars[i].open = (i % 3) ? near(i + 4) : 1e-30f;
  }
  TestRecord rec = BarsOf(bars);
  for (float depth : {0.25f, 0.2500001f, 0.2499999f}) {
    for (float n : {30.0f, 150.0f}) ExpectSameCounts(rec, n, depth, "zone ends");
  }
}

// Prices a few thousand steps of a float apart, so that one digit of the
// sort covers them, over several pieces, with depths of a few steps.
TEST(ZoneCountFast, SameCountsForPricesFewStepsApart) {
  SeedSequence gen(17);
  auto near = [&gen] {
    float v = 1.0f;
    for (uint32_t k = gen.Below(3000); k > 0; --k) v = std::nextafter(v, 2.0f);
    return v;
  };
  std::vector<Bar> bars(11000);
  for (Bar& bar : bars) {
    bar.close = near();
    bar.open = near();
  }
  TestRecord rec = BarsOf(bars);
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
TEST(ZoneCountFast, SameCountsWhereTheTopBitsOfTheKeysLeaveDisorder) {
  std::vector<Bar> fallingBars(12000);
  float v = 10.0f;
  for (Bar& bar : fallingBars) {
    bar.close = v;
    bar.open = 12.0f;
    v = std::nextafter(v, 0.0f);
  }
  TestRecord falling = BarsOf(fallingBars);
  for (float depth : {1e-4f, 2.5f}) ExpectSameCounts(falling, 20.0f, depth, "falling by steps");

  struct Grid {
    int firstTick, lowestTick;
    float ticksPerUnit;
    const char* what;
  };
  for (const Grid& g :
       {Grid{20000, 0, 2000.0f, "fine grid"}, Grid{100, 100, 100.0f, "cents from 1"}}) {
    SeedSequence gen(23);
    std::vector<Bar> gridBars(11000);
    int ticks = g.firstTick;
    for (Bar& bar : gridBars) {
      ticks = std::max(g.lowestTick, ticks + static_cast<int>(gen.Below(41)) - 20);
      bar.close = static_cast<float>(ticks) / g.ticksPerUnit;
      bar.open =
          static_cast<float>(std::max(g.lowestTick, ticks + static_cast<int>(gen.Below(31)) - 15)) /
          g.ticksPerUnit;
    }
    TestRecord grid = BarsOf(gridBars);
    for (float depth : {0.0f, 0.01f, 0.5f}) ExpectSameCounts(grid, 250.0f, depth, g.what);
  }
}

// The forward volume sums in lanes against one bar at a time: around one
// and two groups of both widths, and a tail, for every shape of closes
// beside awkward volumes.
TEST(ForwardVolumeSumFast, SameSumsAsOneBarAtATime) {
  uint64_t seed = 5;
  const Specials nans{Specials::NaNs, 7, 2, 0x19};
  for (int k = 0; k < kShapes; ++k) {
    for (const Shape others : {Shape::Magnitudes, Shape::Ties}) {
      for (const Specials specials : {Specials{}, nans}) {
        for (int32_t size : {0, 1, 15, 16, 17, 33, 64, 101}) {
          TestRecord rec =
              ShapedBarsOf(static_cast<Shape>(k), others, size, seed += 4, {}, specials);
          for (float code : {0.0f, 5.0f}) {
            for (float mode : {1.0f, 2.0f, -4.0f, 5.0f}) {
              rec.Constant(code).Param2(mode);
              EXPECT_SAME_AS_LITERAL(FastPathOf("HHHV"), rec)
                  << "closes " << ShapeName(static_cast<Shape>(k)) << ", volumes "
                  << ShapeName(others) << ", " << size << " bars, code " << code << ", mode "
                  << mode;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velt::test

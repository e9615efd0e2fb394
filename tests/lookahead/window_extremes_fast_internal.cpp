// The windowed extremes by blocks against the window loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const char* const kEntries[] = {"HHH", "HLL"};

// Every window length that has its own case: none, one bar, doubling runs
// of a power of two and between, both sides of the switch to blocks, lengths
// that do and do not divide the series, the whole series and beyond.
std::vector<float> Lengths(size_t size) {
  const auto n = static_cast<float>(size);
  return {-3.0f, 0.0f,  1.0f,  2.0f,   3.0f,     4.9f, 7.0f,     16.0f,
          20.0f, 64.0f, 65.0f, 100.0f, n - 1.0f, n,    n + 1.0f, 2147483520.0f};
}

TEST(WindowExtremesFast, SameBitsAsTheWindowLoop) {
  uint64_t seed = 1;
  for (int s = 0; s < kShapes; ++s) {
    // 1043: a chunk of doubling runs whose windows of 20 end at the last bar.
    for (int32_t size : {0, 1, 2, 3, 7, 16, 50, 203, 1043}) {
      const ShapedBars b = MakeShapedBars(static_cast<Shape>(s), size, ++seed);
      for (float code : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        for (float n : Lengths(static_cast<size_t>(size))) {
          for (const char* entry : kEntries) {
            TestRecord r(b.bars);
            r.Constant(code).Param2(n);
            EXPECT_SAME_AS_LITERAL(FastPathOf(entry), r)
                << ShapeName(static_cast<Shape>(s)) << ", " << size << " bars, code " << code
                << ", N " << n;
          }
        }
      }
    }
  }
}

// A few NaNs far apart: long NaN-free stretches taken by blocks, windows that
// reach a NaN from before, start on one, or end on one, NaNs at the first and
// the last bar, and NaNs two bars apart (stretches of one bar, windows that
// hold several).
TEST(WindowExtremesFast, SparseNaNsKeepTheWindowLoopsBits) {
  const float nan = FromBits(0x7fc00123u);
  const float signalling = FromBits(0xff800456u);
  const std::vector<std::vector<size_t>> placements = {
      {200}, {0, 257}, {499}, {3, 4, 150, 151, 152, 420}, {0, 499}, {10, 12, 14, 16, 18, 497}};
  uint64_t seed = 7;
  for (const auto& at : placements) {
    ShapedBars b = MakeShapedBars(Shape::Ties, 500, ++seed);
    for (size_t k = 0; k < at.size(); ++k) {
      Bar& bar = b.bars[at[k]];
      bar.open = bar.high = bar.low = bar.close = (k % 2 == 0) ? nan : signalling;
    }
    for (float n :
         {1.0f, 2.0f, 5.0f, 64.0f, 149.0f, 150.0f, 151.0f, 300.0f, 499.0f, 500.0f, 900.0f}) {
      for (const char* entry : kEntries) {
        TestRecord r(b.bars);
        r.Constant(4.0f).Param2(n);
        EXPECT_SAME_AS_LITERAL(FastPathOf(entry), r) << "N " << n << ", NaN at " << at[0];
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
    for (float n : {2.0f, 3.0f, 4.0f, 5.0f}) {
      for (const char* entry : kEntries) {
        TestRecord r(BarsWithCloses(closes));
        r.Constant(0.0f).Param2(n);
        EXPECT_SAME_AS_LITERAL(FastPathOf(entry), r) << "N " << n;
      }
    }
  }
}

}  // namespace
}  // namespace velt::test

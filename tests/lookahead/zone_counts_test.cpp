/*
 * Exercises two entries called by name: HXD, which counts earlier opens and closes lying at most T
 * under the current close, and HHHV, which adds the volumes of later bars whose close lies on one
 * side of a reference price. A test builds a TestRecord from bars, sets the two parameters, makes
 * the call, and then checks the return code and the output array. Outputs are mostly compared by
 * their bits, so unwritten elements, the sign of zero and NaN payloads matter. Eight-bar tables
 * cover ordinary use; small hand-made series isolate comparisons, rounding and summation order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lookahead/eight_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// In an expected list, U means that the function must not write the element, which is different
// from writing 0.
const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Elements 0 to N stay unwritten: N = 2 gives its first count at element 3, N = 6 only at element
// 7. From N = 7 on no element of the eight is left, yet the call still returns 0.
TEST(ZoneCount, EightBars) {
  const std::vector<float> untouched(8, U);
  const struct {
    float n, t;
    std::vector<float> expected;
  } cases[] = {
      {2, 1, {U, U, U, 3, 0, 0, 2, 0}},  // a difference of exactly T counts
      {2.9f, 1, {U, U, U, 3, 0, 0, 2, 0}},
      {2, 0.9f, {U, U, U, 2, 0, 0, 1, 0}},  // T is not truncated
      {1, 0, {U, U, 0, 1, 0, 0, 0, 0}},
      {2, -1, {U, U, U, 0, 0, 0, 0, 0}},
      {6, 100, {U, U, U, U, U, U, U, 3}},  // the zone lies under the close only
      {7, 1, untouched},
      {100, 1, untouched},
      {2147483520.0f, 1, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << " T " << c.t);
    TestRecord r(EightBars());
    EXPECT_EQ(0, r.Constant(c.n).Param2(c.t).Call("HXD"));
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

// Three bars, N = 1: element 2 counts bar 1's close and open against bar 2's
// close.
TEST(ZoneCount, ZoneTestsReadLiterally) {
  // The counts follow from rejecting a price only if it is greater than the close, or if close
  // minus price is greater than T. A NaN makes such a test false, so the price counts. With T NaN
  // and close 5, only the first test can reject: 4 counts, 6 does not. With close and T both 1e8,
  // price -1 differs by 100000001, which float would round to 1e8; in double it is rejected and
  // only price 0 counts.
  const struct {
    const char* what;
    float close1, open1, close2, t;
    float expected;
  } cases[] = {
      {"earlier NaN counts", kNaN, 100, 5, 1, 1},
      {"NaN reference counts both", 4, 100, kNaN, 1, 2},
      {"NaN depth keeps the lower end", 4, 6, 5, kNaN, 1},
      {"infinite depth", -1e30f, 6, 5, kInf, 1},
      {"inf minus inf is NaN; inf itself lies above T", kInf, 0, kInf, 1, 1},
      {"infinite reference and depth", kInf, 0, kInf, kInf, 2},
      {"signed zeros are equal", 0.0f, -0.0f, -0.0f, 0, 2},
      {"zero depth counts only equal prices", 5, 4.999f, 5, 0, 1},
      {"differences in double", -1, 0, 1e8f, 1e8f, 1},
      {"depth as a fraction", 4.5f, 4.4f, 5, 0.5f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Bar 0 only fills the place that N = 1 leaves out; a count of 2 for a NaN close shows that
    // its two prices are not included.
    TestRecord r(
        {MakeBar(0, 0, 0, 0), MakeBar(c.open1, 0, 0, c.close1), MakeBar(0, 0, 0, c.close2)});
    EXPECT_EQ(0, r.Constant(1).Param2(c.t).Call("HXD"));
    EXPECT_SAME_BITS(r.Out(), {U, U, c.expected});
  }
}

TEST(ZoneCount, RefusalsAndShortSeries) {
  // 0.5 is cut to 0, and 2147483648 is one more than int32 holds. Such an N is refused with -1,
  // unlike one that is merely longer than the series.
  for (float n : {0.0f, 0.5f, -1.0f, kNaN, kInf, 2147483648.0f}) {
    TestRecord r(EightBars());
    EXPECT_EQ(-1, r.Constant(n).Param2(1).Call("HXD")) << n;
    EXPECT_SAME_BITS(r.Out(), std::vector<float>(8, U));
  }
  // (A broken shape: hostile_records.cpp, for every entry.)
  TestRecord none;
  EXPECT_EQ(0, none.Constant(1).Param2(1).Call("HXD"));
  TestRecord negative(EightBars());
  // The eight output elements still exist behind the negative count, so a stray write would show.
  EXPECT_EQ(0, negative.WithBarCount(-8).Constant(1).Param2(100).Call("HXD"));
  EXPECT_SAME_BITS(negative.Out(), std::vector<float>(8, U));
}

// Element i adds bars after i only, so both tables end in 0. The mode is cut to an integer, and 2
// or more selects closes at or above the reference; the other modes tried, NaN and negatives
// included, select closes at or below it.
TEST(ForwardVolumeSum, EightBars) {
  const std::vector<float> below = {1300, 3300, 1300, 2600, 0, 800, 800, 0};
  const std::vector<float> above = {3000, 1100, 1700, 700, 2100, 700, 0, 0};
  const struct {
    float code, mode;
    std::vector<float> expected;
  } cases[] = {
      {0, 1, below},  {4, 1, below},    {-0.5f, 1, below}, {0, 0, below},
      {0, -4, below}, {0, 1.9f, below}, {0, kNaN, below},  {0, 2, above},
      {4, 2, above},  {0, 5, above},    {0, 2.5f, above},  {0, 1e9f, above},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.mode);
    TestRecord r(EightBars());
    EXPECT_EQ(0, r.Constant(c.code).Param2(c.mode).Call("HHHV"));
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

// Later bars j = 1 ... 11 have close j and volume 2^j; each field of bar 0
// lies half-way between two closes, so the sum below it tells which field
// was the reference.
TEST(ForwardVolumeSum, CodeChoosesOnlyTheReference) {
  // The bar's own volume of 1e6 would swamp the sum if bar 0 were counted.
  std::vector<Bar> bars = {MakeBar(2.5f, 3.5f, 4.5f, 5.5f, 1e6f, 1e6f)};
  for (int j = 1; j < 12; ++j) bars.push_back(MakeBar(99, 99, 99, j, std::ldexp(1.0f, j)));
  std::vector<ExtBar> ext(12);
  // Codes 5 to 7 read words 0 to 2, codes 8 and 9 read words 6 and 7, and the codes tried from 10
  // up read word 8. Code 8 thus meets 7.5 and has seven closes below it.
  for (int k = 0; k < 12; ++k) ext[0].word[k] = k + 1.5f;
  // The sum below a reference that lies between closes m and m + 1.
  const auto below = [](int m) { return std::ldexp(1.0f, m + 1) - 2; };

  const struct {
    float code;
    int closes_below;
  } cases[] = {
      {0, 5}, {4, 5}, {1, 2}, {2, 3},  {3, 4},  {5, 1},    {6, 2},
      {7, 3}, {8, 7}, {9, 8}, {10, 9}, {11, 9}, {1000, 9},
  };
  for (const auto& c : cases) {
    TestRecord r(bars);
    r.WithExtBars(ext);
    EXPECT_EQ(0, r.Constant(c.code).Param2(1).Call("HHHV")) << c.code;
    // Code 0 takes the close, 5.5, so closes 1 to 5 add 2 + 4 + 8 + 16 + 32 = 62, that is 2^6 - 2.
    // Float holds these sums exactly, so plain equality is enough.
    EXPECT_EQ(below(c.closes_below), r.Out()[0]) << c.code;
  }
}

// Bar 0 is the reference; mode 1 and mode 2 give its two sums.
TEST(ForwardVolumeSum, ComparisonsReadLiterally) {
  const float nan1 = FromBits(0x7fc00011u);
  const float nan2 = FromBits(0x7fc00022u);
  // A bar is left out only when its close is strictly on the wrong side, so equal and NaN closes
  // enter both sums. In the first case the NaN's volume 1 joins 4 below (5) and 2 above (3).
  const struct {
    const char* what;
    std::vector<float> closes, volumes;
    float below, above;
  } cases[] = {
      {"a NaN close adds to both", {5, kNaN, 6, 4}, {0, 1, 2, 4}, 5, 3},
      {"a NaN reference takes every close", {kNaN, 1, 2, 3}, {0, 1, 2, 4}, 7, 7},
      {"infinite reference", {kInf, 1, kInf, -kInf}, {0, 1, 2, 4}, 7, 2},
      {"signed zeros are equal", {-0.0f, 0.0f}, {0, 3}, 3, 3},
      {"negative zero volumes leave +0", {5, 5, 5}, {0, -0.0f, -0.0f}, 0.0f, 0.0f},
      {"the running sum's NaN stays", {5, 5, 5}, {0, nan1, nan2}, nan1, nan1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bar> bars;
    for (size_t j = 0; j < c.closes.size(); ++j) {
      bars.push_back(MakeBar(0, 0, 0, c.closes[j], c.volumes[j]));
    }
    for (float mode : {1.0f, 2.0f}) {
      TestRecord r(bars);
      EXPECT_EQ(0, r.Constant(0).Param2(mode).Call("HHHV"));
      EXPECT_SAME_BITS(std::vector<float>{r.Out()[0]}, {mode == 1 ? c.below : c.above});
      // The last bar has no later bars, so its sum is the starting +0 whatever its reference is.
      EXPECT_SAME_BITS(std::vector<float>{r.Out().back()}, {0.0f});
    }
  }
}

TEST(ForwardVolumeSum, SumsInSinglePrecisionInIndexOrder) {
  const float big = 16777216.0f;  // 2^24: adding 1 is lost
  // From bar 0 the sum runs 2^24 + 1 + 1, and each 1 is rounded away. Adding from the far end
  // would give 2^24 + 2 instead.
  TestRecord r({MakeBar(0, 0, 0, 1), MakeBar(0, 0, 0, 1, big), MakeBar(0, 0, 0, 1, 1),
                MakeBar(0, 0, 0, 1, 1)});
  EXPECT_EQ(0, r.Constant(0).Param2(1).Call("HHHV"));
  EXPECT_SAME_BITS(r.Out(), {big, 2, 1, 0});

  TestRecord small_first({MakeBar(0, 0, 0, 1), MakeBar(0, 0, 0, 1, 1), MakeBar(0, 0, 0, 1, 1),
                          MakeBar(0, 0, 0, 1, big)});
  EXPECT_EQ(0, small_first.Constant(0).Param2(2).Call("HHHV"));
  // Here the two ones meet first, and 2 + 2^24 is exact. The expected big + 1 is itself a float
  // sum and rounds back to 2^24.
  EXPECT_SAME_BITS(small_first.Out(), {big + 2, big + 1, big, 0});
}

TEST(ForwardVolumeSum, RefusalsAndShortSeries) {
  for (float code : {-1.0f, -7.5f, 2147483648.0f}) {
    TestRecord r(EightBars());
    EXPECT_EQ(-1, r.Constant(code).Param2(1).Call("HHHV")) << code;
    EXPECT_SAME_BITS(r.Out(), std::vector<float>(8, U));
  }
  // (A broken shape: hostile_records.cpp, for every entry.)

  TestRecord none;
  EXPECT_EQ(0, none.Constant(0).Param2(1).Call("HHHV"));
  TestRecord negative(EightBars());
  EXPECT_EQ(0, negative.WithBarCount(-1).Constant(0).Param2(1).Call("HHHV"));
  EXPECT_SAME_BITS(negative.Out(), std::vector<float>(8, U));
  // A single bar does get written, with 0: its own volume of 9 is not part of its sum.
  TestRecord one({MakeBar(0, 0, 0, 5, 9)});
  EXPECT_EQ(0, one.Constant(0).Param2(2).Call("HHHV"));
  EXPECT_SAME_BITS(one.Out(), {0.0f});
}

}  // namespace
}  // namespace velt::test

/*
 * Checks HB, which gives each bar the value of a field at another bar, N - 1 places ahead. The
 * first parameter is the code of the field or of the date, the second is N, cut to an integer. The
 * source index is held between bar 0 and the last bar, so the output has a value for every bar.
 * Unlike an empty series, which returns 0, a negative code is refused with -1 and the output stays
 * as it was.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
// The payload bits tell a copied NaN from one made afresh.
const float kNaN = FromBits(0x7fc00123u);
constexpr int32_t kDay = 86400;

TEST(ForwardReference, BarNMinusOneAheadOrTheLast) {
  // Bar i reads i + N - 1: with N = 2 bar 0 takes bar 1's 3, with N = -1 bar 3 takes bar 1's 3.
  // For N = -2^31 the term N - 1 lies below the 32-bit range and must still end at bar 0, not wrap
  // round to the last.
  const struct {
    float n;
    std::vector<float> expected;
  } cases[] = {
      {1.0f, {5, 3, 6, 4}},
      {2.0f, {3, 6, 4, 4}},
      {2.9f, {3, 6, 4, 4}},
      {3.0f, {6, 4, 4, 4}},
      {4.0f, {4, 4, 4, 4}},
      {10.0f, {4, 4, 4, 4}},
      {2147483520.0f, {4, 4, 4, 4}},
      // A length of 0 or less reaches back, and reads bar 0 before it.
      {0.0f, {5, 5, 3, 6}},
      {kNaN, {5, 5, 3, 6}},
      {-1.0f, {5, 5, 5, 3}},
      {-2.0f, {5, 5, 5, 5}},
      {-2147483648.0f, {5, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsWithCloses({5, 3, 6, 4}));
    EXPECT_EQ(0, r.Constant(0.0f).Param2(c.n).Call("HB")) << "N=" << c.n;
    EXPECT_SAME_BITS(r.Out(), c.expected) << "N=" << c.n;
  }
}

TEST(ForwardReference, CodeChoosesTheField) {
  const float kInf = std::numeric_limits<float>::infinity();
  // The last bar holds -0, infinity and NaN, which must be copied bit for bit; it appears twice in
  // each result because bar 2 has no later bar.
  const std::vector<Bar> bars = {MakeBar(1, 2, 3, 4, 5, 6), MakeBar(11, 12, 13, 14, 15, 16),
                                 MakeBar(-0.0f, kInf, kNaN, 24, 0.0f, 1e30f)};
  const struct {
    float param;
    std::vector<float> expected;  // N = 2
  } cases[] = {
      {0.0f, {14, 24, 24}},
      {4.0f, {14, 24, 24}},
      {4.9f, {14, 24, 24}},
      {1.0f, {11, -0.0f, -0.0f}},
      {2.0f, {12, kInf, kInf}},
      {3.0f, {13, kNaN, kNaN}},
      {5.0f, {15, 0.0f, 0.0f}},
      {6.0f, {16, 1e30f, 1e30f}},
      // Codes that name no field give 0 throughout.
      {7.0f, {0, 0, 0}},
      {10.5f, {0, 0, 0}},
      {14.0f, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    TestRecord r(bars);
    EXPECT_EQ(0, r.Constant(c.param).Param2(2.0f).Call("HB")) << c.param;
    EXPECT_SAME_BITS(r.Out(), c.expected) << c.param;
  }
}

TEST(ForwardReference, DateCodeGivesTheLocalDateOfTheSourceBar) {
  // 2002-06-18 ... 2002-06-21 at noon UTC: the same local day in every zone
  // the tests run in.
  const int32_t june18 = 11856 * kDay + kDay / 2;
  std::vector<Bar> bars;
  for (int32_t k = 0; k < 4; ++k) bars.push_back(MakeBar(1, 1, 1, 1, 0, 0, june18 + k * kDay));
  for (float code : {15.0f, 99.0f, 1e9f}) {
    TestRecord r(bars);
    EXPECT_EQ(0, r.Constant(code).Param2(2.0f).Call("HB")) << code;
    EXPECT_SAME_BITS(r.Out(), {1020619, 1020620, 1020621, 1020621}) << code;
    // N = -1 looks two bars back, so the first three bars all get the date of bar 0.
    EXPECT_EQ(0, r.Constant(code).Param2(-1.0f).Call("HB")) << code;
    EXPECT_SAME_BITS(r.Out(), {1020618, 1020618, 1020618, 1020619}) << code;
  }
  // A bar before 1970 has date 0.
  TestRecord early({MakeBar(1, 1, 1, 1, 0, 0, -kDay), MakeBar(1, 1, 1, 1, 0, 0, june18)});
  // N = 1 reads the bar itself.
  EXPECT_EQ(0, early.Constant(15.0f).Param2(1.0f).Call("HB"));
  EXPECT_SAME_BITS(early.Out(), {0, 1020618});
}

TEST(ForwardReference, NoBarsAndRefusals) {
  TestRecord none(BarsWithCloses({}));
  EXPECT_EQ(0, none.Constant(0.0f).Param2(2.0f).Call("HB"));
  TestRecord negative(BarsWithCloses({1, 2}));
  // The date code and a backward N must not lead to a read when the count is negative.
  EXPECT_EQ(0, negative.WithBarCount(-5).Constant(15.0f).Param2(-1.0f).Call("HB"));
  EXPECT_SAME_BITS(negative.Out(), {U, U});

  TestRecord r(BarsWithCloses({5, 3, 6}));
  // (A broken shape: hostile_records.cpp, for every entry.)
  EXPECT_EQ(-1, r.Constant(-1.0f).Param2(2.0f).Call("HB"));
  EXPECT_EQ(-1, r.Constant(-7.5f).Param2(2.0f).Call("HB"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U});
  TestRecord fresh(BarsWithCloses({5, 3, 6}));
  // The answer is one less than the code, though the record has just three bars.
  EXPECT_EQ(14, fresh.Constant(15.0f).Param2(2.0f).CallPrev("HB"));
}

}  // namespace
}  // namespace velt::test

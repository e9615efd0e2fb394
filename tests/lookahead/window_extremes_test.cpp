/*
 * Checks HHH and HLL, which give the highest and lowest price among the N bars that start at each
 * bar, with the window cut short at the last one. Constant sets the price code and Param2 sets N;
 * both must be set before Call. Expected outputs are written out, taken from the input itself, or
 * produced by a second run, and compared bit by bit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = FromBits(0x7fc00123u);

const char* const kWindowNames[] = {"HHH", "HLL"};

// A window is scanned forwards, and a price replaces the extreme unless it is strictly worse. For
// HLL on {1, NaN, 3, 2} with N of 4, bar 0 goes 1, NaN, 3, 2: the NaN wipes out the 1, so the
// result is 2 and not 1.
TEST(WindowExtremes, WindowsOfNBarsCutAtTheLastBar) {
  const struct {
    std::vector<float> closes;
    float n;
    const char* name;
    std::vector<float> expected;
  } cases[] = {
      {{5, 3, 6, 4}, 2.0f, "HHH", {5, 6, 6, 4}},
      {{5, 3, 6, 4}, 2.0f, "HLL", {3, 3, 4, 4}},
      {{5, 3, 6, 4}, 2.9f, "HHH", {5, 6, 6, 4}},
      {{5, 3, 6, 4}, 3.0f, "HHH", {6, 6, 6, 4}},
      {{5, 3, 6, 4}, 3.0f, "HLL", {3, 3, 4, 4}},
      {{1, 9, 2, 3, 8, 4}, 3.0f, "HHH", {9, 9, 8, 8, 8, 4}},
      {{1, 9, 2, 3, 8, 4}, 3.0f, "HLL", {1, 2, 2, 3, 4, 4}},
      {{-kInf, kInf, 1}, 2.0f, "HHH", {kInf, kInf, 1}},
      {{-kInf, kInf, 1}, 2.0f, "HLL", {-kInf, 1, 1}},
      // Each window is scanned from its first bar: a NaN takes the extreme
      // and the next bar of the window takes it back.
      {{1, kNaN, 3, 2}, 2.0f, "HHH", {kNaN, 3, 3, 2}},
      {{1, kNaN, 3, 2}, 2.0f, "HLL", {kNaN, 3, 2, 2}},
      {{1, kNaN, 3, 2}, 4.0f, "HHH", {3, 3, 3, 2}},
      {{1, kNaN, 3, 2}, 4.0f, "HLL", {2, 2, 2, 2}},
      // Equal zeros: the rightmost one of the window is kept.
      {{-0.0f, 0.0f, -0.0f}, 2.0f, "HHH", {0.0f, -0.0f, -0.0f}},
      {{-0.0f, 0.0f, -0.0f}, 2.0f, "HLL", {0.0f, -0.0f, -0.0f}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsWithCloses(c.closes));
    EXPECT_EQ(0, r.Constant(0.0f).Param2(c.n).Call(c.name)) << c.name << " N=" << c.n;
    EXPECT_SAME_BITS(r.Out(), c.expected) << c.name << " N=" << c.n;
  }
}

// N is cut towards zero, so 0.9 counts as 0, while N of 1 leaves just the bar itself. The NaN and
// the -0.0 among the closes show that the bar's own bits come through.
TEST(WindowExtremes, EmptyWindowsGiveEachBarsOwnValue) {
  const std::vector<float> closes = {5, 3, kNaN, -0.0f, 6, 4};
  // 2^31 and the lowest integer wrap or stay negative: no window either.
  for (float n : {1.0f, 0.0f, 0.9f, -3.0f, -2147483648.0f, 2147483648.0f, kNaN, kInf}) {
    for (const char* name : kWindowNames) {
      TestRecord r(BarsWithCloses(closes));
      EXPECT_EQ(0, r.Constant(0.0f).Param2(n).Call(name)) << name << " N=" << n;
      EXPECT_SAME_BITS(r.Out(), closes) << name << " N=" << n;
    }
  }
}

// This equality needs prices without NaNs or zeros of both signs, because the two scans run in
// opposite directions. On {1, NaN, 3, 2}, HH gives 1 at bar 0, but HHH with N of 4 gives 3.
TEST(WindowExtremes, WindowAsLongAsTheSeriesIsTheSuffixExtreme) {
  const std::vector<float> closes = {5, 3, 6, 4, 6, 1, 2};
  // Lengths far beyond the series, up to near the top of int32.
  for (float n : {7.0f, 8.0f, 1e9f, 2147483520.0f}) {
    for (auto [window, suffix] : {std::pair{"HHH", "HH"}, std::pair{"HLL", "HL"}}) {
      TestRecord a(BarsWithCloses(closes)), b(BarsWithCloses(closes));
      EXPECT_EQ(0, a.Constant(2.0f).Param2(n).Call(window));
      b.Constant(2.0f).Call(suffix);
      EXPECT_SAME_BITS(a.Out(), b.Out()) << window << " N=" << n;
    }
  }
}

// The four fields give different results, so reading the wrong one shows: with N of 2, HHH gives
// {8, 8, 6, 6} for the opens and {5, 6, 6, 4} for the closes. Codes above 4 fall back to the
// close, and -0.5 is cut to 0.
TEST(WindowExtremes, CodeChoosesThePriceAndClampsAtTheClose) {
  const std::vector<Bar> bars = {MakeBar(3, 9, 2, 5), MakeBar(8, 4, 6, 3), MakeBar(1, 7, 1, 6),
                                 MakeBar(6, 5, 3, 4)};
  const struct {
    float param;
    float Bar::*field;
  } cases[] = {
      {0.0f, &Bar::close},  {4.0f, &Bar::close}, {6.0f, &Bar::close}, {1e9f, &Bar::close},
      {-0.5f, &Bar::close}, {1.0f, &Bar::open},  {2.0f, &Bar::high},  {3.0f, &Bar::low},
  };
  for (const char* name : kWindowNames) {
    for (const auto& c : cases) {
      std::vector<float> field;
      for (const Bar& b : bars) field.push_back(b.*c.field);
      // The reference holds the chosen field as its closes and reads them with code 0, under the
      // same N.
      TestRecord r(bars), reference(BarsWithCloses(field));
      EXPECT_EQ(0, r.Constant(c.param).Param2(2.0f).Call(name));
      reference.Constant(0.0f).Param2(2.0f).Call(name);
      EXPECT_SAME_BITS(r.Out(), reference.Out()) << name << " " << c.param;
    }
  }
}

TEST(WindowExtremes, NoBarsAndRefusals) {
  for (const char* name : kWindowNames) {
    TestRecord none(BarsWithCloses({}));
    EXPECT_EQ(0, none.Constant(0.0f).Param2(3.0f).Call(name)) << name;
    TestRecord negative(BarsWithCloses({1, 2}));
    // A negative bar count is no refusal: the call returns 0 and leaves both outputs untouched.
    EXPECT_EQ(0, negative.WithBarCount(-1).Constant(0.0f).Param2(3.0f).Call(name)) << name;
    EXPECT_SAME_BITS(negative.Out(), {U, U}) << name;

    // (A broken shape: hostile_records.cpp, for every entry.)
    TestRecord r(BarsWithCloses({5, 3, 6}));
    EXPECT_EQ(-1, r.Constant(-1.0f).Param2(2.0f).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U, U, U}) << name;
    TestRecord fresh(BarsWithCloses({5, 3, 6}));
    // CallPrev reports the price code minus 1, so 3 gives 2; N plays no part in that number.
    EXPECT_EQ(2, fresh.Constant(3.0f).Param2(2.0f).CallPrev(name)) << name;
  }
}

}  // namespace
}  // namespace velt::test

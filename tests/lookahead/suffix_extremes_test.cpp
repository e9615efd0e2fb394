/*
 * Runs HH, HL, HHHH and HLLL on short series and compares the outputs bit by bit with written-out
 * values or with a second run. HH and HL give the highest and lowest price from each bar to the
 * last one; HHHH and HLLL start at the next bar, so the last bar's output stays untouched. Each
 * record gets its bars first, then the price code through Constant, then Call, which returns 0
 * when it accepts the code and -1 when it refuses.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

// In an expected series this marks an element that the call must leave as it was.
const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = FromBits(0x7fc00123u);  // a payload of its own: copied, never computed

const char* const kSuffixNames[] = {"HH", "HL", "HHHH", "HLLL"};

// One rule covers the NaN and the tie rows: going left, a price replaces the running extreme
// unless it is strictly worse. Comparisons with a NaN are false, so a NaN replaces any extreme and
// any price replaces a NaN.
TEST(SuffixExtremes, WalkFromTheLastBar) {
  const struct {
    std::vector<float> closes;
    const char* name;
    std::vector<float> expected;
  } cases[] = {
      {{5, 3, 6, 4}, "HH", {6, 6, 6, 4}},
      {{5, 3, 6, 4}, "HL", {3, 3, 4, 4}},
      {{5, 3, 6, 4}, "HHHH", {6, 6, 4, U}},
      {{5, 3, 6, 4}, "HLLL", {3, 4, 4, U}},
      {{2, 2, 1, 2}, "HH", {2, 2, 2, 2}},
      {{2, 2, 1, 2}, "HLLL", {1, 1, 2, U}},
      {{-kInf, 1, kInf, -kInf}, "HH", {kInf, kInf, kInf, -kInf}},
      {{-kInf, 1, kInf, -kInf}, "HL", {-kInf, -kInf, -kInf, -kInf}},
      {{-kInf, 1, kInf, -kInf}, "HHHH", {kInf, kInf, -kInf, U}},
      // A NaN takes the running extreme, and the next value takes it back.
      {{1, kNaN, 3, 2}, "HH", {1, kNaN, 3, 2}},
      {{1, kNaN, 3, 2}, "HL", {1, kNaN, 2, 2}},
      {{1, kNaN, 3, 2}, "HHHH", {kNaN, 3, 2, U}},
      {{1, kNaN, 3, 2}, "HLLL", {kNaN, 2, 2, U}},
      {{7, 5, kNaN}, "HH", {7, 5, kNaN}},
      {{7, 5, kNaN}, "HL", {5, 5, kNaN}},
      // Equal zeros: the leftmost one seen so far is kept.
      {{0.0f, -0.0f, 0.0f}, "HH", {0.0f, -0.0f, 0.0f}},
      {{0.0f, -0.0f, 0.0f}, "HL", {0.0f, -0.0f, 0.0f}},
      {{0.0f, -0.0f, 0.0f}, "HHHH", {-0.0f, 0.0f, U}},
      {{0.0f, -0.0f, 0.0f}, "HLLL", {-0.0f, 0.0f, U}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsWithCloses(c.closes));
    EXPECT_EQ(0, r.Constant(0.0f).Call(c.name)) << c.name;
    EXPECT_SAME_BITS(r.Out(), c.expected) << c.name;
  }
}

// The NaN and the neighbouring zeros of unlike sign extend the shift to cases where the bits
// matter, not just the values.
TEST(SuffixExtremes, ExcludingTheOwnBarIsTheNextBarsSuffix) {
  const std::vector<float> closes = {4, 9, kNaN, 2, 2, 7, -0.0f, 0.0f, 3, 8};
  for (auto [with, without] : {std::pair{"HH", "HHHH"}, std::pair{"HL", "HLLL"}}) {
    TestRecord a(BarsWithCloses(closes)), b(BarsWithCloses(closes));
    a.Constant(0.0f).Call(with);
    b.Constant(0.0f).Call(without);
    std::vector<float> shifted(a.Out().begin() + 1, a.Out().end());
    shifted.push_back(U);
    EXPECT_SAME_BITS(b.Out(), shifted) << without;
  }
}

// Bars whose four prices differ, so each code shows which one it reads.
std::vector<Bar> MixedBars() {
  return {MakeBar(3, 9, 2, 5), MakeBar(8, 4, 6, 3), MakeBar(1, 7, 1, 6), MakeBar(6, 5, 3, 4),
          MakeBar(2, 8, 4, 7)};
}
std::vector<float> FieldOf(const std::vector<Bar>& bars, float Bar::*field) {
  std::vector<float> v;
  for (const Bar& b : bars) v.push_back(b.*field);
  return v;
}

// A fractional code is cut towards zero first: 2.9 reads the high, and -0.3 becomes 0, the close.
TEST(SuffixExtremes, CodeChoosesThePriceAndClampsAtTheClose) {
  const struct {
    float param;
    float Bar::*field;
  } cases[] = {
      {0.0f, &Bar::close}, {4.0f, &Bar::close}, {4.7f, &Bar::close},
      {7.5f, &Bar::close}, {1e9f, &Bar::close}, {-0.3f, &Bar::close},
      {1.0f, &Bar::open},  {2.9f, &Bar::high},  {3.0f, &Bar::low},
  };
  for (const char* name : kSuffixNames) {
    for (const auto& c : cases) {
      TestRecord r(MixedBars());
      EXPECT_EQ(0, r.Constant(c.param).Call(name)) << name << " " << c.param;
      // The expected field is stored as the close and read with code 0, so both runs walk the same
      // numbers.
      TestRecord reference(BarsWithCloses(FieldOf(MixedBars(), c.field)));
      reference.Constant(0.0f).Call(name);
      EXPECT_SAME_BITS(r.Out(), reference.Out()) << name << " " << c.param;
    }
  }
}

TEST(SuffixExtremes, OneBarOrNone) {
  for (const char* name : kSuffixNames) {
    // Tells the two kinds apart by name length, so a name added to kSuffixNames must keep to two
    // letters with the own bar and another length without it.
    const bool own_bar = std::string(name).size() == 2;
    TestRecord one(BarsWithCloses({2.5f}));
    EXPECT_EQ(0, one.Constant(0.0f).Call(name)) << name;
    EXPECT_SAME_BITS(one.Out(), {own_bar ? 2.5f : U}) << name;

    TestRecord none(BarsWithCloses({}));
    EXPECT_EQ(0, none.Constant(0.0f).Call(name)) << name;

    // A negative count is accepted like an empty series, and neither bar is written.
    TestRecord negative(BarsWithCloses({1, 2}));
    EXPECT_EQ(0, negative.WithBarCount(-3).Constant(0.0f).Call(name)) << name;
    EXPECT_SAME_BITS(negative.Out(), {U, U}) << name;
  }
}

TEST(SuffixExtremes, RefusalsWriteNothing) {
  for (const char* name : kSuffixNames) {
    TestRecord r(BarsWithCloses({5, 3, 6}));
    EXPECT_EQ(-1, r.Constant(-1.0f).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U, U, U}) << name;
    // Reuses the record, so the untouched output must survive both refusals.
    EXPECT_EQ(-1, r.Constant(-2147483648.0f).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U, U, U}) << name;
    // (A broken shape: hostile_records.cpp, for every entry.)
    // The companion reports the code minus 1.
    EXPECT_EQ(1, r.NoParam2().Constant(2.9f).CallPrev(name)) << name;
  }
}

}  // namespace
}  // namespace velt::test

/*
 * Checks HMP1A and HOK, which copy one field of each bar to the output, chosen by the first
 * parameter as a code. HOK also takes a weight as its second parameter: once that truncates to a
 * positive integer, the result is an average of the four prices and a code of 0 or more no longer
 * matters. Each case builds a record, sets both parameters, calls the function by name and
 * compares the return value and the output bits. The probe bars give every field its own base, so
 * a wrong field shows in the numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "lookahead/eight_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// An expected U means the call left that output element unwritten.
const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct CodeCase {
  float code;
  float base;  // the ProbeBars base of the field it reads
};

TEST(FieldPicker, CodesChooseTheField) {
  // Codes are cut toward zero, so 4.9 reads as 4 and -0.5 as 0, and NaN ends at the close too.
  // Base 100 (k + 1) is extended word k: codes 5 to 7 read words 0 to 2, but 8 to 10 skip ahead to
  // words 6 to 8.
  const CodeCase picker[] = {
      {0, 40},  {4, 40},  {4.9f, 40}, {-0.5f, 40}, {kNaN, 40}, {1, 10},   {2, 20},  {3, 30},
      {5, 100}, {6, 200}, {7, 300},   {8, 700},    {9, 800},   {10, 900}, {11, 60}, {12, 50},
  };
  for (const auto& c : picker) {
    TestRecord r(ProbeBars(4));
    r.WithExtBars(ProbeExtBars(4));
    // The NaN in the second parameter must make no difference to HMP1A.
    EXPECT_EQ(0, r.Constant(c.code).Param2(kNaN).Call("HMP1A")) << c.code;
    EXPECT_SAME_BITS(r.Out(), ProbeSeries(c.base, 4)) << c.code;
  }
  // Without a positive weight HOK picks from the smaller set, 10 at the top.
  const CodeCase weighted[] = {{0, 40},   {4, 40},   {1, 10},   {2, 20},    {3, 30},
                               {5, 100},  {6, 200},  {7, 300},  {8, 700},   {9, 800},
                               {10, 900}, {11, 900}, {13, 900}, {1e9f, 900}};
  for (const auto& c : weighted) {
    TestRecord r(ProbeBars(4));
    r.WithExtBars(ProbeExtBars(4));
    EXPECT_EQ(0, r.Constant(c.code).Param2(0).Call("HOK")) << c.code;
    EXPECT_SAME_BITS(r.Out(), ProbeSeries(c.base, 4)) << c.code;
  }
}

// Noon of a local calendar day, so the bar's local date is that day in
// whatever zone the tests run in.
int32_t LocalNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // A negative value lets mktime work out whether summer time holds on that day; a fixed 0 or 1
  // could shift the hour.
  t.tm_isdst = -1;
  return static_cast<int32_t>(std::mktime(&t));
}

TEST(FieldPicker, DateCodeGivesEachBarsLocalDate) {
  std::vector<Bar> bars = {MakeBar(1, 1, 1, 1, 0, 0, LocalNoon(2002, 6, 21)),
                           MakeBar(1, 1, 1, 1, 0, 0, LocalNoon(1999, 12, 31)),
                           MakeBar(1, 1, 1, 1, 0, 0, -5)};  // before 1970: no date
  // For HMP1A every code tried from 13 up means the date, while HOK gives extended word 8 for 13.
  for (float code : {13.0f, 13.5f, 14.0f, 20.0f, 1e9f}) {
    TestRecord r(bars);
    EXPECT_EQ(0, r.Constant(code).Param2(0).Call("HMP1A")) << code;
    // The date is (year - 1900) * 10000 + month * 100 + day: 2002-06-21 gives 1020000 + 600 + 21 =
    // 1020621.
    EXPECT_SAME_BITS(r.Out(), {1020621, 991231, 0}) << code;
  }
}

TEST(FieldPicker, CopiesValuesBitForBit) {
  const float signaling = FromBits(0x7f812345u);
  const float quiet = FromBits(0xffc54321u);
  const std::vector<float> words = {-0.0f, signaling, quiet, -kInf, 1e-45f};
  std::vector<ExtBar> ext(words.size());
  // Word 8 is what code 10 reads in both functions. The closes differ from these words, so reading
  // the close instead would fail.
  for (size_t i = 0; i < words.size(); ++i) ext[i].word[8] = words[i];
  TestRecord r(BarsWithCloses({1, 2, 3, 4, 5}));
  r.WithExtBars(ext);
  for (const char* name : {"HMP1A", "HOK"}) {
    EXPECT_EQ(0, r.Constant(10).Param2(0).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), words) << name;
  }
}

TEST(FieldPicker, WeightedPrice) {
  // The average is (open + high + low + weight * close) / (weight + 3): weight 1 gives 42 / 4 =
  // 10.5, weight 2 gives 52 / 5 = 10.4. The weight is cut to an integer first, so 2.7 counts as 2
  // and 0.9 as none.
  const Bar bar = MakeBar(11, 12, 9, 10);
  const struct {
    float code, weight;
    float expected;
  } cases[] = {
      {0, 1, 10.5f},
      {0, 2, 10.4f},
      {0, 2.7f, 10.4f},
      {3, 2, 10.4f},
      {10, 2, 10.4f},
      {0, 0, 10},
      {0, -1, 10},
      {0, 0.9f, 10},
      {0, kNaN, 10},
      {0, kInf, 10},
      {1, 0, 11},
      {2, -5, 12},
      {3, 0, 9},
      // 2^31 becomes the lowest integer: no weight.
      {2, 2147483648.0f, 12},
  };
  for (const auto& c : cases) {
    TestRecord r({bar});
    EXPECT_EQ(0, r.Constant(c.code).Param2(c.weight).Call("HOK")) << c.code << " " << c.weight;
    EXPECT_SAME_BITS(r.Out(), {c.expected}) << c.code << " " << c.weight;
  }
}

TEST(FieldPicker, WeightedPriceSumsInDoubleInItsOrder) {
  const struct {
    Bar bar;
    float weight;
    float expected;
  } cases[] = {
      // close + low cancel first; summed from the open they would swallow 1.5.
      {MakeBar(0.5f, 1, -1e30f, 1e30f), 1, 0.375f},
      // In single precision 2^24 + 1 + 1 would stay 2^24.
      {MakeBar(0, 1, 1, 16777216.0f), 1, 4194304.5f},
      // The largest weight below 2^31, and its divisor, do not overflow.
      {MakeBar(10, 10, 10, 10), 2147483520.0f, 10},
      {MakeBar(kNaN, 1, 1, 1), 1, kNaN},
  };
  for (const auto& c : cases) {
    TestRecord r({c.bar});
    EXPECT_EQ(0, r.Constant(0).Param2(c.weight).Call("HOK")) << c.weight;
    // The comparison is of bits, so the NaN open must come through the double sum and back to
    // float unchanged.
    EXPECT_SAME_BITS(r.Out(), {c.expected}) << c.weight;
  }
}

TEST(FieldPicker, NegativeCodeGivesZeroAndWritesNothing) {
  for (const char* name : {"HMP1A", "HOK"}) {
    // 2^31 does not fit a 32-bit integer and counts as negative here, like the plain negative
    // codes.
    for (float code : {-1.0f, -2.0f, -1e9f, 2147483648.0f}) {
      // Weight 2 would give HOK an average for a valid code; a negative code wins over it.
      for (float weight : {0.0f, 2.0f}) {
        TestRecord r(BarsWithCloses({1, 2, 3}));
        EXPECT_EQ(0, r.Constant(code).Param2(weight).Call(name)) << name << " " << code;
        EXPECT_SAME_BITS(r.Out(), {U, U, U});
      }
    }
  }
}

TEST(FieldPicker, RefusalsAndEmptySeries) {
  for (const char* name : {"HMP1A", "HOK"}) {
    SCOPED_TRACE(name);
    // (A broken shape: hostile_records.cpp, for every entry.)
    const auto bars = BarsWithCloses({1, 2, 3});
    // A negative count is no bars.
    TestRecord negative(bars);
    EXPECT_EQ(0, negative.WithBarCount(-1).Constant(0).Param2(2).Call(name));
    EXPECT_SAME_BITS(negative.Out(), {U, U, U});
    TestRecord none;
    EXPECT_EQ(0, none.Constant(0).Param2(2).Call(name));
  }
}

}  // namespace
}  // namespace velt::test

/*
 * Checks the entries whose output depends on bar positions or on constants of the record, not on
 * prices: numbering, markers, version, series type and security code. The tests set N through
 * Constant, call an entry by name, and compare the returned index and the output bits. Most
 * entries return N - 1, but where they start writing differs, so both are checked. The last two
 * tests run one list of entries through bad values of N and through empty series.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const std::vector<float> kEight = {10, 11, 12, 13, 14, 15, 16, 17};
const std::vector<float> kUntouchedEight = {U, U, U, U, U, U, U, U};

TEST(CounterSeries, BarNumbersCountUpToTenAndDownAbove) {
  TestRecord r(BarsWithCloses(kEight));
  // N is cut to an integer, so 10.9 still counts as 10 and numbers upwards; 11 is the first value
  // to number downwards, ending in 1 at the last bar.
  EXPECT_EQ(0, r.Constant(10.9f).Call("HM"));
  EXPECT_SAME_BITS(r.Out(), {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(0, r.Constant(1.0f).Call("HM"));
  EXPECT_SAME_BITS(r.Out(), {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(0, r.Constant(11.0f).Call("HM"));
  EXPECT_SAME_BITS(r.Out(), {8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(0, r.Constant(1e9f).Call("HM"));
  EXPECT_SAME_BITS(r.Out(), {8, 7, 6, 5, 4, 3, 2, 1});
}

TEST(CounterSeries, MarkerNamesAreOneFunction) {
  for (const char* name : {"HIA", "HHIA"}) {
    SCOPED_TRACE(name);
    TestRecord r(BarsWithCloses(kEight));
    EXPECT_EQ(2, r.Constant(3.0f).Call(name));
    EXPECT_SAME_BITS(r.Out(), {U, U, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(0, r.Constant(1.5f).Call(name));
    EXPECT_SAME_BITS(r.Out(), {1, 1, 1, 1, 1, 1, 1, 1});
    // The record is used again after a call that filled it with ones, yet unwritten elements are
    // expected below: a call starts from a fresh output.
    EXPECT_EQ(8, r.Constant(9.0f).Call(name));
    EXPECT_SAME_BITS(r.Out(), kUntouchedEight);
  }
}

// The mark goes to element barCount - 1 - N: for eight bars, N = 1 gives 6 and N = 7 gives 0. The
// zeros start at element 0, although the result is N - 1.
TEST(CounterSeries, MarkedBarLiesNBarsBeforeTheLast) {
  TestRecord r(BarsWithCloses(kEight));
  EXPECT_EQ(0, r.Constant(1.0f).Call("HII"));
  EXPECT_SAME_BITS(r.Out(), {0, 0, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(6, r.Constant(7.0f).Call("HII"));
  EXPECT_SAME_BITS(r.Out(), {1, 0, 0, 0, 0, 0, 0, 0});
  // With N >= barCount there is no bar to mark: the zero fill alone, and the
  // result still N - 1.
  for (float n : {8.0f, 9.0f, 2147483520.0f}) {
    // 2147483520 is the largest float below 2^31, so the cast is exact and does not overflow.
    EXPECT_EQ(static_cast<int32_t>(n) - 1, r.Constant(n).Call("HII")) << n;
    EXPECT_SAME_BITS(r.Out(), {0, 0, 0, 0, 0, 0, 0, 0});
  }
}

// With fewer than two bars no bar lies before the last one. The call is then refused without the
// zero fill that a too large N still gets.
TEST(CounterSeries, MarkedBarNeedsTwoBars) {
  for (int32_t count : {1, 0, -4}) {
    TestRecord r(BarsWithCloses({5, 6}));
    r.WithBarCount(count);
    EXPECT_EQ(-1, r.Constant(1.0f).Call("HII")) << count;
    EXPECT_SAME_BITS(r.Out(), {U, U});
  }
}

TEST(CounterSeries, ConstantsFromBarNMinusOne) {
  TestRecord r(BarsWithCloses(kEight));
  EXPECT_EQ(0, r.Constant(1.0f).Call("HVER"));
  const float v = 2.16f;
  EXPECT_SAME_BITS(r.Out(), {v, v, v, v, v, v, v, v});
  // Pins the literal to its exact bits, so the comparison above stands for this one float.
  EXPECT_EQ(Bits(2.16f), 0x400a3d71u);

  EXPECT_EQ(2, r.WithSeriesType(-2).Constant(3.0f).Call("HTYPE"));
  EXPECT_SAME_BITS(r.Out(), {U, U, -2, -2, -2, -2, -2, -2});
  // The conversion to float rounds a large type to nearest.
  EXPECT_EQ(7, r.WithSeriesType(16777217).Constant(8.0f).Call("HTYPE"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U, U, 16777216.0f});
}

TEST(CounterSeries, SecurityCodeFillsEveryElement) {
  const struct {
    std::string code;
    int32_t index_flag;
    float expected;
  } cases[] = {
      {"600036", 0, 600036.0f},
      {"000001", 0, 1.0f},
      {"16777217", 0, 16777216.0f},  // rounded to the nearest float
      {"600036", 1, 0.0f},           // an index has no code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TestRecord r(BarsWithCloses(kEight));
    r.WithCode(c.code).AsIndex(c.index_flag);
    // Written from element 0 on, although the result reports N - 1.
    EXPECT_EQ(2, r.Constant(3.0f).Call("HZQDM"));
    const float e = c.expected;
    EXPECT_SAME_BITS(r.Out(), {e, e, e, e, e, e, e, e});
  }
  // For an index the result is 0 even with a null code. N = 100 exceeds the two bars, yet both
  // elements are filled.
  TestRecord index(BarsWithCloses({1, 2}));
  EXPECT_EQ(99, index.WithNullCode().AsIndex().Constant(100.0f).Call("HZQDM"));
  EXPECT_SAME_BITS(index.Out(), {0, 0});
}

const char* const kCounters[] = {"HM", "HIA", "HHIA", "HII", "HVER", "HTYPE", "HZQDM"};

TEST(CounterSeries, MalformedCallsWriteNothing) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  TestRecord base(BarsWithCloses(kEight));
  // Code and type are set so that N alone can be the reason for a refusal.
  base.WithCode("600000").WithSeriesType(3);
  const std::vector<TestRecord> records = {
      TestRecord(base).Constant(0.0f),  TestRecord(base).Constant(0.99f),
      TestRecord(base).Constant(-3.0f), TestRecord(base).Constant(kNaN),
      TestRecord(base).Constant(kInf),
      // (A broken shape: hostile_records.cpp, for every entry.)
  };
  for (const char* name : kCounters) {
    // The copy gives each entry its own record, so a write by one cannot show up in the check of
    // the next.
    for (TestRecord r : records) {
      EXPECT_EQ(-1, r.Call(name)) << name;
      EXPECT_SAME_BITS(r.Out(), kUntouchedEight);
    }
  }
}

// An empty series is no error for most entries: N = 4 still returns 3. HM returns its constant 0,
// and HII refuses because it needs two bars.
TEST(CounterSeries, NoBarsWritesNothing) {
  const struct {
    const char* name;
    int32_t expected;
  } cases[] = {{"HM", 0},   {"HIA", 3},   {"HHIA", 3}, {"HII", -1},
               {"HVER", 3}, {"HTYPE", 3}, {"HZQDM", 3}};
  for (int32_t count : {0, -7}) {
    for (const auto& c : cases) {
      TestRecord r(BarsWithCloses(kEight));
      r.WithBarCount(count).WithCode("600000");
      EXPECT_EQ(c.expected, r.Constant(4.0f).Call(c.name)) << c.name << " " << count;
      EXPECT_SAME_BITS(r.Out(), kUntouchedEight);
    }
  }
}

}  // namespace
}  // namespace velt::test

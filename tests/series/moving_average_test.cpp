#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const std::vector<float> kCloses = {10, 11, 12, 13, 14, 15, 16, 17};

std::vector<float> Ramp(int n, float from = 1.0f) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(from + static_cast<float>(i));
  return v;
}

TEST(MovingAverage, CloseAverageWindows) {
  TestRecord r(BarsWithCloses(kCloses));
  EXPECT_EQ(0, r.Constant(1.0f).Call("MYMACLOSE"));
  EXPECT_SAME_BITS(r.Out(), kCloses);

  EXPECT_EQ(2, r.Constant(3.7f).Call("MYMACLOSE"));
  EXPECT_SAME_BITS(r.Out(), {U, U, 11, 12, 13, 14, 15, 16});

  EXPECT_EQ(7, r.Constant(8.0f).Call("MYMACLOSE"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U, U, 13.5f});

  EXPECT_EQ(8, r.Constant(9.0f).Call("MYMACLOSE"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U, U, U});
}

TEST(MovingAverage, HundredMinusTheParameterIsTheWindow) {
  const std::vector<float> closes = Ramp(120);
  TestRecord r(BarsWithCloses(closes));
  EXPECT_EQ(9, r.Constant(90.0f).Call("HA"));
  EXPECT_TRUE(r.Untouched(8));
  EXPECT_EQ(5.5f, r.Out()[9]);  // closes 1 .. 10
  EXPECT_EQ(115.5f, r.Out()[119]);

  EXPECT_EQ(0, r.Constant(99.5f).Call("HA"));
  EXPECT_SAME_BITS(r.Out(), closes);

  EXPECT_EQ(109, r.Constant(-10.0f).Call("HA"));
  EXPECT_TRUE(r.Untouched(108));
  EXPECT_EQ(55.5f, r.Out()[109]);  // closes 1 .. 110

  // 100 or more leaves no window; the lowest integer gives one beyond int32.
  for (float p : {100.0f, 250.0f, -2147483648.0f}) {
    EXPECT_EQ(-1, r.Constant(p).Call("HA")) << p;
    EXPECT_TRUE(r.Untouched(119));
  }
  // An infinite parameter is the integer 0: a window of 100 bars.
  EXPECT_EQ(99, r.Constant(std::numeric_limits<float>::infinity()).Call("HA"));
}

TEST(MovingAverage, SeriesAveragesStartWhereTheSeriesStarts) {
  const std::vector<float> series = {100, 200, 300, 1, 2, 4, 8, 16};
  TestRecord r(BarsWithCloses(kCloses));
  EXPECT_EQ(4, r.Series(3, series).Param2(2.0f).Call("MYMVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, 1.5f, 3, 6, 12});

  EXPECT_EQ(4, r.Series(3, series).Param2(2.0f).Call("MYMAVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, 13.5f, 14.5f, 15.5f, 16.5f});
  // MYMAVAR reads only where the series starts, not its values.
  EXPECT_EQ(4, r.Series(3, {-1, -1, -1, -1, -1, -1, -1, -1}).Param2(2.0f).Call("MYMAVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, 13.5f, 14.5f, 15.5f, 16.5f});

  for (const char* name : {"MYMVAR", "MYMAVAR"}) {
    EXPECT_EQ(10, r.Series(8, series).Param2(3.0f).Call(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U, U, U});
    EXPECT_EQ(0, r.Series(0, series).Param2(1.0f).Call(name)) << name;
  }
}

TEST(MovingAverage, RefusalsWriteNothing) {
  const std::vector<float> series = {1, 2, 3, 4, 5, 6, 7, 8};
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TestRecord record;
  };
  TestRecord base(BarsWithCloses(kCloses));
  std::vector<Case> cases = {
      {"MYMACLOSE", TestRecord(base).Constant(0.9f)},
      {"MYMACLOSE", TestRecord(base).Constant(-3.0f)},
      {"MYMACLOSE", TestRecord(base).Constant(kNaN)},
      // (A broken shape: hostile_records.cpp, for every entry.)
      {"HA", TestRecord(base).Constant(100.0f)},
      {"MYMVAR", TestRecord(base).Series(0, series).Param2(0.0f)},
      {"MYMVAR", TestRecord(base).Series(0, series).Param2(kNaN)},
      {"MYMAVAR", TestRecord(base).Series(0, series).Param2(-2.0f)},
      // The first index would leave int32.
      {"MYMVAR", TestRecord(base).Series(2147483647, series).Param2(2.0f)},
      {"MYMAVAR", TestRecord(base).Series(2147483000, series).Param2(1000.0f)},
  };
  for (Case& c : cases) {
    EXPECT_EQ(-1, c.record.Call(c.name)) << c.name;
    EXPECT_SAME_BITS(c.record.Out(), {U, U, U, U, U, U, U, U});
  }
  // The last index that fits is still accepted.
  EXPECT_EQ(2147483647, TestRecord(base).Series(2147483646, series).Param2(2.0f).Call("MYMVAR"));
}

TEST(MovingAverage, NoBarsWritesNothingAndReportsTheFirstIndex) {
  for (int32_t count : {0, -5}) {
    TestRecord r(BarsWithCloses(count == 0 ? std::vector<float>{} : kCloses));
    r.WithBarCount(count);
    EXPECT_EQ(4, r.Constant(5.0f).Call("MYMACLOSE"));
    EXPECT_EQ(89, r.Constant(10.0f).Call("HA"));
    EXPECT_EQ(6, r.Series(3, Ramp(8)).Param2(4.0f).Call("MYMVAR"));
    EXPECT_EQ(6, r.Series(3, Ramp(8)).Param2(4.0f).Call("MYMAVAR"));
    for (size_t i = 0; i < r.Out().size(); ++i) EXPECT_TRUE(r.Untouched(i));
  }
}

TEST(MovingAverage, EachWindowIsSummedNewestFirstInDouble) {
  const float big = 1152921504606846976.0f;  // 2^60
  // Newest first: -2^60 + 2^60 + 1 = 1; oldest first would give 0.
  TestRecord r(BarsWithCloses({1.0f, big, -big, 5.0f}));
  EXPECT_EQ(2, r.Constant(3.0f).Call("MYMACLOSE"));
  EXPECT_EQ(static_cast<float>(1.0 / 3.0), r.Out()[2]);
  // The next window starts afresh: 5 - 2^60 + 2^60 = 0 (5 is lost), no
  // carried sum with its own rounding.
  EXPECT_EQ(0.0f, r.Out()[3]);

  // The double quotient is rounded once: (2^24 + 1 + 1) / 3 from double.
  TestRecord s(BarsWithCloses({16777216.0f, 1.0f, 1.0f}));
  EXPECT_EQ(2, s.Constant(3.0f).Call("MYMACLOSE"));
  EXPECT_EQ(Bits(static_cast<float>(16777218.0 / 3.0)), Bits(s.Out()[2]));
}

TEST(MovingAverage, SignedZerosAndNonFiniteValuesPassThrough) {
  const float kInf = std::numeric_limits<float>::infinity();
  TestRecord r(BarsWithCloses(kCloses));
  // The sum starts at +0, so a window of negative zeros averages to +0.
  EXPECT_EQ(0, r.Series(0, {-0.0f, -0.0f, 0.0f, kInf, 1, -kInf, 2, 3}).Param2(1.0f).Call("MYMVAR"));
  EXPECT_SAME_BITS(r.Out(), {0.0f, 0.0f, 0.0f, kInf, 1, -kInf, 2, 3});
  EXPECT_EQ(1, r.Series(0, {-0.0f, -0.0f, 0.0f, kInf, 1, -kInf, 2, 3}).Param2(2.0f).Call("MYMVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, 0.0f, 0.0f, kInf, kInf, -kInf, -kInf, 2.5f});
  EXPECT_EQ(3, r.Series(0, {1, 2, 3, kInf, -kInf, 1, 1, 1}).Param2(4.0f).Call("MYMVAR"));
  EXPECT_TRUE(std::isnan(r.Out()[4]));
}

TEST(MovingAverage, FieldAverageTakesItsWindowFromTheSeriesLastValue) {
  std::vector<Bar> bars;
  for (int i = 0; i < 6; ++i) {
    const float f = static_cast<float>(i);
    bars.push_back(MakeBar(f, 10 + f, 20 + f, 30 + f));
  }
  TestRecord r(bars);
  const std::vector<float> window3 = {0, 0, 0, 0, 0, 3.9f};
  const struct {
    float code;
    std::vector<float> expected;
  } fields[] = {
      {1.0f, {U, U, 1, 2, 3, 4}},
      {2.0f, {U, U, 11, 12, 13, 14}},
      {3.9f, {U, U, 21, 22, 23, 24}},
      {4.0f, {U, U, 31, 32, 33, 34}},
  };
  for (const auto& f : fields) {
    EXPECT_EQ(2, r.Series(0, window3).Param2(f.code).Call("HMAVAR")) << f.code;
    EXPECT_SAME_BITS(r.Out(), f.expected);
  }
  // param1Start does not move the output; only the last value is read.
  EXPECT_EQ(5, r.Series(4, {9, 9, 9, 9, 9, 6}).Param2(1.0f).Call("HMAVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, 2.5f});
  EXPECT_EQ(6, r.Series(0, {0, 0, 0, 0, 0, 7}).Param2(1.0f).Call("HMAVAR"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U});

  for (float code : {0.0f, -1.0f, 5.0f, 4e9f}) {
    EXPECT_EQ(-1, r.Series(0, window3).Param2(code).Call("HMAVAR")) << code;
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U});
  }
  for (float n : {0.0f, 0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(-1, r.Series(0, {1, 1, 1, 1, 1, n}).Param2(1.0f).Call("HMAVAR")) << n;
  }
  TestRecord none;
  EXPECT_EQ(-1, none.Series(0, {}).Param2(1.0f).Call("HMAVAR"));
}

TEST(MovingAverage, FieldAverageSumsInSinglePrecision) {
  // Newest first in float: 2^24 + 1 rounds back to 2^24, twice; in double the
  // sum would be 2^24 + 2.
  TestRecord r(BarsWithCloses({1.0f, 1.0f, 16777216.0f}));
  EXPECT_EQ(2, r.Series(0, {0, 0, 3}).Param2(4.0f).Call("HMAVAR"));
  EXPECT_EQ(Bits(static_cast<float>(16777216.0 / 3.0)), Bits(r.Out()[2]));
  TestRecord d(BarsWithCloses({1.0f, 1.0f, 16777216.0f}));
  EXPECT_EQ(2, d.Constant(3.0f).Call("MYMACLOSE"));
  EXPECT_EQ(Bits(static_cast<float>(16777218.0 / 3.0)), Bits(d.Out()[2]));
}

}  // namespace
}  // namespace velt::test

namespace velt::test {
namespace {

// Once the running sum is NaN it keeps that payload: the newest NaN of a
// window decides the output's bits, on both builds, in short series and in
// long ones (which take the ordered sums).
TEST(MovingAverage, TheNewestNaNOfAWindowDecidesThePayload) {
  for (size_t count : {3u, 40u}) {
    SCOPED_TRACE(count);
    std::vector<float> closes(count, 1.0f);
    closes[count - 3] = FromBits(0x7fc00001u);
    closes[count - 2] = FromBits(0x7fc00002u);
    closes[count - 1] = FromBits(0xffc00003u);
    TestRecord r(BarsWithCloses(closes));
    EXPECT_EQ(1, r.Constant(2.0f).Call("MYMACLOSE"));
    EXPECT_EQ(0x7fc00002u, Bits(r.Out()[count - 2]));
    EXPECT_EQ(0xffc00003u, Bits(r.Out()[count - 1]));

    std::vector<float> window(count, 0.0f);
    window.back() = 2.0f;
    EXPECT_EQ(1, r.NoParam1().Series(0, window).Param2(4.0f).Call("HMAVAR"));
    EXPECT_EQ(0x7fc00002u, Bits(r.Out()[count - 2]));
    EXPECT_EQ(0xffc00003u, Bits(r.Out()[count - 1]));
  }
}

}  // namespace
}  // namespace velt::test

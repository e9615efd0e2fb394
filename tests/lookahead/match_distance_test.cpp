#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lookahead/eight_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(MatchDistance, EightBarsAgainstCloseAndOpen) {
  const std::vector<float> close_close = {U, 0, 0, 2, 0, 0, 3, 7};
  // Bar 6's own open (12.002) is never compared with its close (12).
  const std::vector<float> close_open = {U, 0, 2, 1, 0, 0, 4, 3};
  const struct {
    float a, b;
    std::vector<float> expected;
  } cases[] = {
      {0, 0, close_close},    {4, 4, close_close},        {0, 4, close_close},
      {4.9f, 0, close_close}, {-0.5f, 0.9f, close_close}, {0, -0.7f, close_close},
      {0, 1, close_open},     {4, 1.5f, close_open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "A " << c.a << " B " << c.b);
    TestRecord r(EightBars());
    EXPECT_EQ(0, r.Constant(c.a).Param2(c.b).Call("HMPA"));
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(MatchDistance, ToleranceIsStrictlyBelowInDouble) {
  const float a = std::ldexp(13409190.0f, -32);  // 0.0031220...
  const struct {
    float earlier, current;
    float expected;
  } cases[] = {
      {12.002f, 12.0f, 1},
      {12.004f, 12.0f, 0},
      {11.998f, 12.0f, 1},
      {11.996f, 12.0f, 0},
      {0.003f, 0.0f, 0},  // the float nearest 0.003 lies just above it
      // The difference is 0.0029999999970 in double but rounds to 0.003f in
      // single precision.
      {std::ldexp(8388610.0f, -36), a, 1},
      // 0.0030000000115: not below 0.003, though below the float 0.003f.
      {std::ldexp(8388609.0f, -36), a, 0},
      {-0.0f, 0.0f, 1},
      {1e-45f, 0.0f, 1},
      {kInf, kInf, 0},
      {-kInf, kInf, 0},
      {kNaN, kNaN, 0},
      {kNaN, 1.0f, 0},
      {1.0f, kNaN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.earlier << " then " << c.current);
    TestRecord r(BarsWithCloses({c.earlier, c.current}));
    EXPECT_EQ(0, r.Constant(0).Param2(0).Call("HMPA"));
    EXPECT_SAME_BITS(r.Out(), {U, c.expected});
  }
}

TEST(MatchDistance, NearestEarlierMatchWins) {
  TestRecord r(BarsWithCloses({5, 5, 7, 5.001f, 8}));
  EXPECT_EQ(0, r.Constant(0).Param2(0).Call("HMPA"));
  EXPECT_SAME_BITS(r.Out(), {U, 1, 0, 2, 0});
}

// Earlier bars 0 ... 10 have closes 100 ... 110; the fields of the last bar
// (11) each equal the close of a different earlier bar.
TEST(MatchDistance, FirstCodeChoosesTheCurrentBarsField) {
  std::vector<Bar> bars;
  for (int j = 0; j < 11; ++j) bars.push_back(MakeBar(0, 0, 0, 100.0f + j));
  bars.push_back(MakeBar(101, 102, 109, 1000, 100, 100));
  std::vector<ExtBar> ext(12);
  for (float& w : ext[11].word) w = 110;  // words no code reaches match bar 10
  const float words[][2] = {{0, 103}, {1, 104}, {2, 105}, {6, 106}, {7, 107}, {8, 108}};
  for (const auto& w : words) ext[11].word[static_cast<int>(w[0])] = w[1];

  const struct {
    float code;
    float distance;
  } cases[] = {{0, 0}, {4, 0}, {1, 10}, {2, 9},  {3, 2},  {5, 8},    {6, 7},   {7, 6},
               {8, 5}, {9, 4}, {10, 3}, {11, 3}, {12, 3}, {1e9f, 3}, {kInf, 0}};
  for (const auto& c : cases) {
    TestRecord r(bars);
    r.WithExtBars(ext);
    EXPECT_EQ(0, r.Constant(c.code).Param2(0).Call("HMPA")) << c.code;
    EXPECT_EQ(c.distance, r.Out()[11]) << c.code;
  }
}

// The last bar's close is 1000; each field of the second code is 1000 at a
// different earlier bar and 0 elsewhere.
TEST(MatchDistance, SecondCodeChoosesTheEarlierBarsField) {
  std::vector<Bar> bars(12, MakeBar(0, 0, 0, 0));
  std::vector<ExtBar> ext(12);
  bars[0].open = bars[1].high = bars[2].low = 1000;
  ext[3].word[0] = ext[4].word[1] = ext[5].word[2] = 1000;
  ext[6].word[6] = ext[7].word[7] = ext[8].word[8] = 1000;
  bars[9].volume = bars[10].amount = 1000;
  bars[11].close = 1000;

  const struct {
    float code;
    float distance;
  } cases[] = {{0, 0}, {4, 0}, {1, 11}, {2, 10}, {3, 9},  {5, 8}, {6, 7},
               {7, 6}, {8, 5}, {9, 4},  {10, 3}, {11, 2}, {12, 1}};
  for (const auto& c : cases) {
    TestRecord r(bars);
    r.WithExtBars(ext);
    EXPECT_EQ(0, r.Constant(0).Param2(c.code).Call("HMPA")) << c.code;
    EXPECT_EQ(c.distance, r.Out()[11]) << c.code;
  }
}

TEST(MatchDistance, SecondCodeOutsideItsSetNeverMatches) {
  // Every close matches every other one, so only the code keeps them apart.
  for (float code : {13.0f, 14.0f, 15.0f, 16.0f, 1e9f, -1.0f, -2147483648.0f}) {
    TestRecord r(BarsWithCloses({7, 7, 7, 7}));
    EXPECT_EQ(0, r.Constant(0).Param2(code).Call("HMPA")) << code;
    EXPECT_SAME_BITS(r.Out(), {U, 0, 0, 0});
  }
}

TEST(MatchDistance, FewBars) {
  TestRecord none;
  EXPECT_EQ(0, none.Constant(0).Param2(0).Call("HMPA"));

  TestRecord negative(BarsWithCloses({7, 7, 7}));
  EXPECT_EQ(0, negative.WithBarCount(-3).Constant(0).Param2(0).Call("HMPA"));
  EXPECT_SAME_BITS(negative.Out(), {U, U, U});

  TestRecord one(BarsWithCloses({7}));
  EXPECT_EQ(0, one.Constant(0).Param2(0).Call("HMPA"));
  EXPECT_SAME_BITS(one.Out(), {0});

  TestRecord two(BarsWithCloses({7, 7}));
  EXPECT_EQ(0, two.Constant(0).Param2(0).HostOutput({-3.5f, -3.5f}).Call("HMPA"));
  EXPECT_SAME_BITS(two.Out(), {-3.5f, 1});
}

TEST(MatchDistance, RefusalsWriteNothing) {
  const auto refused = [](TestRecord& r) {
    EXPECT_EQ(-1, r.Call("HMPA"));
    EXPECT_SAME_BITS(r.Out(), {U, U, U});
  };
  const auto bars = BarsWithCloses({7, 7, 7});
  for (float code : {-1.0f, -2.5f, -1e9f, 2147483648.0f}) {
    TestRecord r(bars);
    r.Constant(code).Param2(0);
    refused(r);
  }
  // (A broken shape: hostile_records.cpp, for every entry.)
}

}  // namespace
}  // namespace velt::test

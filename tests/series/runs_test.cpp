#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(RunLength, CountsBarsWithinTheToleranceOfTheRunsFirstValue) {
  const struct {
    const char* what;
    int32_t start;
    std::vector<float> series;
    std::vector<float> expected;
  } cases[] = {
      {"constant from the start", 2, {9, 8, 3, 3, 3, 3}, {U, U, U, 2, 3, 4}},
      {"a step makes the new reference", 0, {5.0f, 5.00005f, 5.0002f, 5.0f}, {U, 2, 1, 1}},
      {"drift accumulates from the run's first value", 0, {1.0f, 1.00006f, 1.00012f}, {U, 2, 1}},
      {"the value before start is not read", 1, {100, 7, 7, 7.1f, 7.1f}, {U, U, 2, 1, 2}},
      // The tolerance is the double 0.0001: the float nearest it lies below
      // and stays in the run on either side; the next float up steps away.
      {"the tolerance is a double", 0, {0.0f, 0.0001f, -0.0001f}, {U, 2, 3}},
      {"just above the tolerance", 0, {0.0f, std::nextafter(0.0001f, 1.0f)}, {U, 1}},
      // A NaN distance is not at least the tolerance: the run goes on, and the
      // reference stays the run's first value.
      {"a NaN value continues the run", 0, {1, kNaN, 1, 2}, {U, 2, 3, 1}},
      {"a NaN reference never restarts", 0, {kNaN, 1, 50, -7}, {U, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord r(BarsWithCloses(std::vector<float>(c.series.size(), 1.0f)));
    EXPECT_EQ(c.start, r.Series(c.start, c.series).Param2(kNaN).Call("HSSVAR"));
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(PositiveMarker, StopsAtTheFirstValueThatIsNotPositive) {
  const struct {
    int32_t start;
    std::vector<float> series;
    int32_t result;
    std::vector<float> expected;
  } cases[] = {
      // What was written before the stop stays written.
      {0, {1, 2, 3, 0, 5}, -1, {U, 1, 1, U, U}},
      {3, {1, 2, 3, 0, 5}, 3, {U, U, U, U, 1}},  // element start is not tested
      {0, {-1, 1, 1}, 0, {U, 1, 1}},
      {0, {1, -0.0f, 1}, -1, {U, U, U}},
      {0, {1, 1, kNaN, 1}, -1, {U, 1, U, U}},
      {0, {1, 1, -std::numeric_limits<float>::infinity()}, -1, {U, 1, U}},
      {0, {1, std::numeric_limits<float>::denorm_min(), 2}, 0, {U, 1, 1}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsWithCloses(std::vector<float>(c.series.size(), 1.0f)));
    EXPECT_EQ(c.result, r.Series(c.start, c.series).Param2(0.0f).Call("HBSVAR")) << c.start;
    EXPECT_SAME_BITS(r.Out(), c.expected);
  }
}

TEST(RunSeries, NoBarAfterTheStartWritesNothingAndReturnsTheStart) {
  const std::vector<float> series = {1, 2, 3, 4};
  const struct {
    int32_t start;
    int32_t count;
  } cases[] = {{3, 4}, {4, 4}, {10, 4}, {0, 1}, {0, 0}, {2, -5}, {2147483647, 4}};
  for (const char* name : {"HSSVAR", "HBSVAR"}) {
    for (const auto& c : cases) {
      TestRecord r(BarsWithCloses({1, 1, 1, 1}));
      r.WithBarCount(c.count);
      EXPECT_EQ(c.start, r.Series(c.start, series).Param2(1.0f).Call(name))
          << name << " start " << c.start << " count " << c.count;
      EXPECT_SAME_BITS(r.Out(), {U, U, U, U});
    }
  }
}

// (A broken shape: hostile_records.cpp, for every entry.)

}  // namespace
}  // namespace velt::test

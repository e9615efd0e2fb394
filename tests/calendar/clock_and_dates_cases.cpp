/*
 * Calls the calendar exports by name on small test records and compares the returned number and
 * the output with what is expected. Bars built from dates are stamped at noon UTC, so the expected
 * days hold in every zone the tests run under. A value the call left alone still reads as
 * kUntouched, so the same comparison shows where nothing was written. Today and the time of day
 * are checked against clock readings taken just before and after the call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "calendar_days.h"
#include "frame/date_number.h"
#include "platform/local_time.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CalendarExports, MalformedCallsWriteNothing) {
  const char* const names[] = {"HD", "HT", "HDD", "HMM", "HLD"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TestRecord r(BarsOnDays({1020620, 1020621, 1020624}));
    EXPECT_EQ(-1, r.Constant(0.9f).Call(name));  // truncates to 0
    EXPECT_EQ(-1, r.Constant(-3.0f).Call(name));
    EXPECT_EQ(-1, r.Constant(kNaN).Call(name));
    EXPECT_SAME_BITS(r.Out(), {U, U, U});
  }
  // The per-security windows refuse only a malformed shape (a broken shape:
  // hostile_records.cpp, for every entry).
}

TEST(CalendarExports, CompanionsReportTheParameterLessOne) {
  for (const char* name : {"HD", "HT", "HDD", "HMM", "HLD", "HI1A"}) {
    TestRecord r(BarsOnDays({1020620}));
    EXPECT_EQ(1020619, r.Constant(1020620.0f).CallPrev(name)) << name;
    // With 0 as the second argument the result is 0, not 7 - 1 = 6.
    EXPECT_EQ(0, r.Constant(7.0f, 0).CallPrev(name)) << name;
    EXPECT_SAME_BITS(r.Out(), {U});
  }
}

// The clock read around a call brackets the one value the call writes.
struct ClockBracket {
  int32_t before;
  int32_t after;
  // Without a midnight between the readings, v must lie between them. Across midnight the time of
  // day starts over and `before` exceeds `after`: with 90 before and 5 after, 95 and 3 pass and 50
  // does not.
  bool Holds(int32_t v) const {
    return before <= after ? before <= v && v <= after : v >= before || v <= after;
  }
};

TEST(CalendarExports, TodayAndTheTimeOfDayFillFromTheFirstBar) {
  const struct {
    const char* name;
    int32_t (*number)(int32_t);
  } exports[] = {{"HD", [](int32_t t) { return DateNumberOf(t); }},
                 {"HT", [](int32_t t) { return TimeNumberOf(t); }}};
  // The parameter is truncated to a 1-based first bar and the call returns that bar's index: 3.9
  // becomes 3, returns 2 and leaves bars 0 and 1 alone. 400 writes only the last bar; 401 writes
  // none and still returns 400.
  const struct {
    float first_bar;
    int32_t result;
    int32_t first_written;  // bars 0 .. first_written - 1 keep the host's values
  } cases[] = {{1.0f, 0, 0}, {3.9f, 2, 2}, {400.0f, 399, 399}, {401.0f, 400, 400}, {7e9f, -1, 0}};
  for (const auto& e : exports) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << e.name << " from bar " << c.first_bar);
      TestRecord r(BarsOnDays(std::vector<int32_t>(400, 1020621)));
      const int32_t before = CurrentTime();
      const int32_t result = r.Constant(c.first_bar).Call(e.name);
      const int32_t after = CurrentTime();
      if (c.result == -1) {
        // 7e9 wraps to a negative integer.
        EXPECT_EQ(-1, result);
        EXPECT_TRUE(r.Untouched(399));
        continue;
      }
      EXPECT_EQ(c.result, result);
      for (int32_t i = 0; i < c.first_written; ++i) ASSERT_TRUE(r.Untouched(i)) << i;
      // No bar was written, and index 400 would lie past the 400 values.
      if (c.first_written == 400) continue;
      const float v = r.Out()[c.first_written];
      // One reading of the clock for the whole call.
      for (int32_t i = c.first_written; i < 400; ++i) ASSERT_EQ(Bits(v), Bits(r.Out()[i])) << i;
      const ClockBracket bracket{e.number(before), e.number(after)};
      EXPECT_TRUE(bracket.Holds(static_cast<int32_t>(v))) << v;
    }
  }
}

TEST(CalendarExports, TodayIsARealDay) {
  TestRecord r(BarsOnDays({1020621}));
  ASSERT_EQ(0, r.Constant(1.0f).Call("HD"));
  const auto today = static_cast<int32_t>(r.Out()[0]);
  EXPECT_GE(today, 1240101);  // no earlier than 2024
  // The digits hold years since 1900, month and day: 1240101 is year 124, month 1, day 1.
  EXPECT_GE(today % 100, 1);
  EXPECT_LE(today % 100, 31);
  EXPECT_GE(today / 100 % 100, 1);
  EXPECT_LE(today / 100 % 100, 12);
  EXPECT_EQ(today, DateNumberOfDay(DayOf(today)));  // no 31st of a 30-day month
}

TEST(CalendarExports, EmptyAndNegativeBarCountsWriteNothing) {
  const struct {
    const char* name;
    float param;
    int32_t result;
  } cases[] = {{"HD", 1.0f, 0},  {"HT", 3.0f, 2},    {"HDD", 1020620.0f, 1},
               {"HMM", 1.0f, 1}, {"HLD", 250.0f, 1}, {"HI1A", 1.0f, 1}};
  for (const auto& c : cases) {
    for (int32_t count : {0, -3}) {
      // Two real bars stand behind a count of 0 or -3, so a call that ignored the count would
      // overwrite them. The result follows the parameter alone: HT with 3 still returns 2.
      TestRecord r(BarsOnDays({1020621, 1020624}));
      EXPECT_EQ(c.result, r.WithBarCount(count).Constant(c.param).Call(c.name)) << c.name;
      EXPECT_SAME_BITS(r.Out(), {U, U});
    }
  }
}

TEST(BarDates, DatesFromTheGivenDayOnAndZeroBefore) {
  // The days are not in time order, so each bar has to be judged by its own date.
  const std::vector<int32_t> days = {1020619, 1020620, 1020621, 991231, 1000101};
  const struct {
    float from;
    std::vector<float> out;
  } cases[] = {
      {1020620.0f, {0, 1020620, 1020621, 0, 0}},
      {1020620.9f, {0, 1020620, 1020621, 0, 0}},
      {1.0f, {1020619, 1020620, 1020621, 991231, 1000101}},
      // The century change orders the days.
      {1000101.0f, {1020619, 1020620, 1020621, 0, 1000101}},
      {991232.0f, {1020619, 1020620, 1020621, 0, 1000101}},
      // Any positive number serves, a day or not.
      {1021300.0f, {0, 0, 0, 0, 0}},
      {2e9f, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsOnDays(days));
    EXPECT_EQ(1, r.Constant(c.from).Call("HDD")) << c.from;
    EXPECT_SAME_BITS(r.Out(), c.out);
  }
}

TEST(BarDates, RunningNumbersCountBarsFromTheGivenDay) {
  const struct {
    std::vector<int32_t> days;
    std::vector<float> out;
  } cases[] = {
      {{1020619, 1020620, 1020620, 1020621}, {0, 1, 2, 3}},
      // A bar before the day in between counted bars gets 0 and keeps the count.
      {{1020620, 1020619, 1020621, 1020101, 1030101}, {1, 0, 2, 0, 3}},
      {{1020601, 1020619, 991231}, {0, 0, 0}},
      {{1000101, 1020620}, {0, 1}},
  };
  for (const auto& c : cases) {
    TestRecord r(BarsOnDays(c.days));
    // Each call numbers afresh.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(1, r.Constant(1020620.0f).Call("HMM"));
      EXPECT_SAME_BITS(r.Out(), c.out);
    }
  }
}

// For a negative time HDD writes 0 even from parameter 1, and HMM does not count the bar, so the
// last one is number 2. Both window exports write 1, as they do for a day before their windows.
TEST(BarDates, NegativeTimesLieBeforeEveryDay) {
  // 1970-01-01 noon UTC, three negative times, then a day of 2002.
  const std::vector<int32_t> times = {43200, -1, -2147483647 - 1, -43200, NoonUtcOf(1020621)};
  TestRecord r(BarsAt(times));
  EXPECT_EQ(1, r.Constant(1.0f).Call("HDD"));
  EXPECT_SAME_BITS(r.Out(), {700101, 0, 0, 0, 1020621});
  EXPECT_EQ(1, r.Constant(1.0f).Call("HMM"));
  EXPECT_SAME_BITS(r.Out(), {1, 0, 0, 0, 2});
  EXPECT_EQ(1, r.Constant(1.0f).Call("HLD"));
  EXPECT_SAME_BITS(r.Out(), {1, 1, 1, 1, 1});
  EXPECT_EQ(1, r.Constant(1.0f).Call("HI1A"));
  EXPECT_SAME_BITS(r.Out(), {1, 1, 1, 1, 0});  // 2002-06-21 lies in no default window
}

TEST(BarDates, TheLastTimeValue) {
  // Half a day below the largest 32-bit time is 15:14:07 UTC on 2038-01-18. The parameter is that
  // same day, which must be included.
  TestRecord r(BarsAt({2147483647 - kDay / 2}));
  EXPECT_EQ(1, r.Constant(1380118.0f).Call("HDD"));
  EXPECT_SAME_BITS(r.Out(), {1380118});
}

}  // namespace
}  // namespace velt::test

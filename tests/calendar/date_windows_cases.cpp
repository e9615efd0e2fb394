/*
 * Checks the two window exports, HLD and HI1A, against the window tables and against numbers
 * written out here. Their flags run opposite ways: HLD writes 0 strictly between a window's bounds
 * and 1 elsewhere, while HI1A writes 1 from the first to the last day of a window in the
 * security's list, 0 on the other days of a common span and 1 beyond it. The bound tests take
 * their days from the tables, while the fixed cases and day totals pin the tables' content, so
 * changing a window means updating the totals.
 */
#include <gtest/gtest.h>

#include <string>

#include "calendar/fixed_windows.h"
#include "calendar/security_windows.h"
#include "calendar_days.h"

namespace velt::test {
namespace {

const float U = kUntouched;

// Every day from `first` to `last`, both included.
std::vector<int32_t> DaysFromTo(int32_t first, int32_t last) {
  std::vector<int32_t> days;
  // Stepping by DayAfter keeps to real days: 1020630 is followed by 1020701, not 1020631.
  for (int32_t d = first; d <= last; d = DayAfter(d)) days.push_back(d);
  return days;
}

float Flag(const char* name, TestRecord& r) {
  EXPECT_EQ(1, r.Constant(1.0f).Call(name));
  return r.Out()[0];
}

TEST(FixedWindows, DaysInsideAWindowGiveZero) {
  const struct {
    int32_t day;
    float flag;
  } cases[] = {
      {971112, 1},  {971113, 0},  {990110, 0},  {990111, 1},  // bounds are excluded
      {1020701, 1}, {1020702, 0}, {1030103, 0}, {1030104, 1}, {1050915, 1},
      {1051031, 0}, {1051101, 1}, {1051231, 1}, {1300101, 1},  // after the last
      {700101, 1},  {971111, 1},                               // before the first
      {1020604, 1}, {1020620, 1}, {1020630, 1},                // between windows
      {991001, 0},  {1000101, 1},  // inside a window, and on a day none takes in
  };
  std::vector<int32_t> days;
  std::vector<float> flags;
  for (const auto& c : cases) {
    days.push_back(c.day);
    flags.push_back(c.flag);
  }
  TestRecord r(BarsOnDays(days));
  // The parameter does not move HLD's first bar: 250 exceeds the 20 bars here, and all of them are
  // still written.
  for (float param : {1.0f, 250.0f, 1.5f}) {
    EXPECT_EQ(1, r.Constant(param).Call("HLD")) << param;
    EXPECT_SAME_BITS(r.Out(), flags);
  }
}

TEST(FixedWindows, EveryBoundAndTheDaysBesideIt) {
  for (const OpenDateWindow& w : kFixedWindowTable) {
    SCOPED_TRACE(::testing::Message() << w.after << " - " << w.before);
    // A window fits the pattern below only if it has a day between its bounds and no other window
    // takes in the days just outside them.
    TestRecord r(BarsOnDays({DayBefore(w.after), w.after, DayAfter(w.after), DayBefore(w.before),
                             w.before, DayAfter(w.before)}));
    EXPECT_EQ(1, r.Constant(1.0f).Call("HLD"));
    EXPECT_SAME_BITS(r.Out(), {1, 1, 0, 0, 1, 1});
  }
}

TEST(FixedWindows, DaysMarkedOverTheYearsOfTheTable) {
  const std::vector<int32_t> days = DaysFromTo(970101, 1051231);
  TestRecord r(BarsOnDays(days));
  ASSERT_EQ(1, r.Constant(1.0f).Call("HLD"));
  int zeros = 0;
  for (float v : r.Out()) zeros += v == 0.0f;
  // Out of 3287 days in nine years. The bound test follows the table and would still pass with one
  // bound moved by a day; this total would become 1406 or 1408.
  EXPECT_EQ(1407, zeros);
}

// A record for code text `code` (or an index) with bars on `days`.
TestRecord SecurityRecord(const std::vector<int32_t>& days, const std::string& code,
                          bool index = false) {
  TestRecord r(BarsOnDays(days));
  r.WithCode(code);
  if (index) r.AsIndex();
  return r;
}

// The day 1000520 tells which list was chosen: the default list gives 1, code 1's list gives 0. So
// "1x" giving 0 was read as code 1, and "000001" giving 1 as an index had its code passed over.
TEST(SecurityWindows, CodesChooseTheirListsOrTheDefault) {
  const struct {
    const char* code;
    bool index;
    int32_t day;
    float flag;
  } cases[] = {
      // The default list's bounds are included.
      {"000519", false, 991130, 0},
      {"000519", false, 991201, 1},
      {"000519", false, 1000128, 1},
      {"000519", false, 1000129, 0},
      // Code 1's window ends earlier than the default one.
      {"000001", false, 1000520, 0},
      {"000520", false, 1000520, 1},
      // Code 8's first window starts months before the default's.
      {"000008", false, 990813, 1},
      {"000522", false, 990813, 0},
      // A list replaces the default rather than adding to it.
      {"000593", false, 1011115, 0},
      {"600000", false, 1011115, 1},
      // Codes without a list of their own, and indexes, use the default.
      {"000001", true, 1000520, 1},
      {"", false, 1000520, 1},
      {"-1", false, 1000520, 1},
      {"000639", false, 1000520, 1},
      {"000000", false, 1000520, 1},
      // The code is read as a number: blanks, a sign, digits up to a letter.
      {" +12abc", false, 1000420, 0},
      {" +12abc", false, 1000419, 1},
      {"1x", false, 1000520, 0},
      // Code 551 has no window between March 2001 and January 2002.
      {"000551", false, 1011108, 0},
      {"000551", false, 1011027, 0},
      {"000551", false, 1011101, 0},
      {"000551", false, 1010316, 1},
      {"000551", false, 1020121, 1},
  };
  for (const auto& c : cases) {
    TestRecord r = SecurityRecord({c.day}, c.code, c.index);
    EXPECT_SAME_BITS(std::vector<float>{Flag("HI1A", r)}, {c.flag})
        << '"' << c.code << '"' << (c.index ? " index" : "") << " on " << c.day;
  }
  // Code 000001 gives 0 on this day, so a 1 shows that a null code falls back to the default list.
  TestRecord r = SecurityRecord({1000520}, "000001");
  EXPECT_EQ(1.0f, Flag("HI1A", r.WithNullCode()));
}

// Code texts for every list: the listed codes and a few that use the default.
std::vector<std::string> EveryList() {
  std::vector<std::string> codes = {"0", "519", "520", "522", "-551", "639", "1000001"};
  for (const SecurityWindows& s : kSecurityWindowTable) codes.push_back(std::to_string(s.code));
  return codes;
}

TEST(SecurityWindows, DaysOutsideTheSpanGiveOneForEveryCode) {
  // The span runs from 990531 to 1021208, both included. Its end days give 0 for every code, so no
  // list may have a window reaching either of them.
  const std::vector<int32_t> days = {700101, 990530, 990531, 1021208, 1021209, 1300101};
  for (const std::string& code : EveryList()) {
    TestRecord r = SecurityRecord(days, code);
    EXPECT_EQ(1, r.Constant(1.0f).Call("HI1A"));
    EXPECT_SAME_BITS(r.Out(), {1, 1, 0, 0, 1, 1}) << code;
  }
}

TEST(SecurityWindows, EveryBoundOfEveryList) {
  for (const std::string& code : EveryList()) {
    const WindowList& list = WindowListOf(std::stoi(code));
    for (const DateWindow& w : list.windows) {
      // A first day of 0 ends a list that has fewer windows than its array holds.
      if (w.first == 0) break;
      SCOPED_TRACE(::testing::Message() << code << ": " << w.first << " - " << w.last);
      TestRecord r = SecurityRecord({DayBefore(w.first), w.first, DayAfter(w.first),
                                     DayBefore(w.last), w.last, DayAfter(w.last)},
                                    code);
      EXPECT_EQ(1, r.Constant(1.0f).Call("HI1A"));
      if (w.first <= w.last) {
        // This holds only for windows of at least two days: with first equal to last, the day
        // after first would already give 0. The days just outside must still lie in the span,
        // beyond which the flag is 1 again.
        EXPECT_SAME_BITS(r.Out(), {0, 1, 1, 1, 1, 0});
      } else {  // crossed bounds take in no day
        EXPECT_SAME_BITS(r.Out(), {0, 0, 0, 0, 0, 0});
      }
    }
  }
}

TEST(SecurityWindows, DaysMarkedInTheSpanByEachList) {
  const struct {
    int32_t code;
    int marked;
  } cases[] = {
      {0, 260},   {1, 222},   {4, 152},   {7, 193},   {8, 273},   {10, 243},  {12, 169},
      {14, 239},  {20, 202},  {48, 146},  {65, 184},  {150, 209}, {405, 183}, {408, 197},
      {411, 263}, {416, 199}, {425, 197}, {511, 156}, {514, 207}, {517, 227}, {518, 333},
      {521, 254}, {523, 278}, {526, 208}, {527, 232}, {532, 223}, {534, 235}, {536, 225},
      {538, 212}, {542, 227}, {546, 191}, {551, 203}, {553, 195}, {583, 305}, {584, 185},
      {586, 258}, {590, 136}, {593, 169}, {616, 196}, {633, 201}, {637, 189}, {638, 205},
  };
  // The span has 1288 days, one bar each; code 0, which uses the default list, marks 260 and
  // leaves 1028 at 0.
  const std::vector<int32_t> span = DaysFromTo(990531, 1021208);
  for (const auto& c : cases) {
    TestRecord r = SecurityRecord(span, std::to_string(c.code));
    ASSERT_EQ(1, r.Constant(1.0f).Call("HI1A"));
    int marked = 0;
    for (float v : r.Out()) marked += v == 1.0f;
    EXPECT_EQ(c.marked, marked) << c.code;
  }
}

TEST(SecurityWindows, ListsAreOrderedDisjointAndInsideTheSpan) {
  const auto check = [](const WindowList& list, int32_t code) {
    SCOPED_TRACE(code);
    // Lets the first window obey the same rule as the rest: if the span starts on 990531 this is
    // 990530, and the first window must begin after 990531. The plain subtraction relies on the
    // span not starting on the first of a month.
    int32_t previous_last = kWindowSpan.first - 1;
    int windows = 0;
    for (const DateWindow& w : list.windows) {
      if (w.first == 0) break;
      ++windows;
      // The crossed pair counts as a window but leaves previous_last alone, so the next window is
      // compared with the one before the pair.
      if (code == 551 && w.first == 1011108 && w.last == 1011027) continue;  // crossed, no day
      EXPECT_LE(w.first, w.last);
      // After a window ending on 1000128 the next may begin on 1000130 at the earliest.
      EXPECT_LT(DayAfter(previous_last), w.first);  // neither overlapping nor touching
      EXPECT_LE(w.last, kWindowSpan.last);
      EXPECT_EQ(w.first, DateNumberOfDay(DayOf(w.first)));  // real days
      EXPECT_EQ(w.last, DateNumberOfDay(DayOf(w.last)));
      previous_last = w.last;
    }
    EXPECT_GE(windows, 5);
    EXPECT_LE(windows, kMostWindowsPerList);
  };
  check(kDefaultWindowList, 0);
  int32_t previous_code = 0;
  for (const SecurityWindows& s : kSecurityWindowTable) {
    // Codes rise strictly from above 0, so none is listed twice and 0 has no entry of its own.
    EXPECT_LT(previous_code, s.code);
    previous_code = s.code;
    check(s.list, s.code);
  }
}

TEST(SecurityWindows, MarksFromTheGivenBarOn) {
  const std::vector<int32_t> days = DaysFromTo(1000120, 1000129);  // 1, then 0 from 1000129
  const std::vector<float> flags = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  // HI1A returns 1 in each of these cases, even when it writes nothing. 10.9 truncates to bar 10
  // and writes only the last flag; 0.5 truncates to 0 and, like -4, 20 and 7e9, leaves every bar
  // untouched.
  const struct {
    float first_bar;
    int32_t first_written;
  } cases[] = {{3.0f, 2}, {1.0f, 0}, {10.9f, 9}, {0.5f, 10}, {-4.0f, 10}, {20.0f, 10}, {7e9f, 10}};
  for (const auto& c : cases) {
    TestRecord r = SecurityRecord(days, "600000");
    EXPECT_EQ(1, r.Constant(c.first_bar).Call("HI1A")) << c.first_bar;
    std::vector<float> expected(10, U);
    for (int32_t i = c.first_written; i < 10; ++i) expected[i] = flags[i];
    EXPECT_SAME_BITS(r.Out(), expected);
  }
}

}  // namespace
}  // namespace velt::test

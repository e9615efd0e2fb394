// Cases that hold in one zone only. Each zone's program runs with TZ set to
// that zone and runs that zone's suite; the times are seconds since 1970 UTC
// of the local clock times named beside them.
#include <gtest/gtest.h>

#include "calendar_days.h"
#include "frame/date_number.h"

namespace velt::test {
namespace {

struct Stamp {
  int32_t time;
  int32_t number;  // its DateNumber, or TimeNumber
};

// The DateNumbers of the stamps' bars, as HDD from day 1 writes them.
void ExpectDateNumbers(const std::vector<Stamp>& stamps) {
  std::vector<int32_t> times, numbers;
  for (const Stamp& s : stamps) {
    times.push_back(s.time);
    numbers.push_back(s.number);
  }
  TestRecord r(BarsAt(times));
  ASSERT_EQ(1, r.Constant(1.0f).Call("HDD"));
  EXPECT_SAME_BITS(r.Out(), Floats(numbers));
}

void ExpectTimeNumbers(const std::vector<Stamp>& stamps) {
  for (const Stamp& s : stamps) EXPECT_EQ(s.number, TimeNumberOf(s.time)) << s.time;
}

// Bars on the first and last second of the local days around window bounds:
// the fixed table's first window opens after 1997-11-12, and the span of the
// per-security windows runs from 1999-05-31 to 2002-12-08.
struct BoundSeconds {
  int32_t last_of_971112, first_of_971113;
  int32_t last_of_990530, first_of_990531;
  int32_t last_of_1021208, first_of_1021209;
};

void ExpectWindowsByLocalDay(const BoundSeconds& s) {
  TestRecord fixed(BarsAt({s.last_of_971112, s.first_of_971113}));
  ASSERT_EQ(1, fixed.Constant(1.0f).Call("HLD"));
  EXPECT_SAME_BITS(fixed.Out(), {1, 0});
  TestRecord span(
      BarsAt({s.last_of_990530, s.first_of_990531, s.last_of_1021208, s.first_of_1021209}));
  ASSERT_EQ(1, span.WithCode("000001").Constant(1.0f).Call("HI1A"));
  EXPECT_SAME_BITS(span.Out(), {1, 0, 0, 1});
}

TEST(ShanghaiZone, LocalDaysRunFromMidnightToMidnight) {
  ExpectDateNumbers({
      {1024588799, 1020620},  // 2002-06-20 23:59:59
      {1024588800, 1020621},  // 2002-06-21 00:00:00
      {1024675199, 1020621},  // 2002-06-21 23:59:59
      {1024675200, 1020622},  // 2002-06-22 00:00:00
      {946655999, 991231},    // 1999-12-31 23:59:59
      {946656000, 1000101},   // 2000-01-01 00:00:00
      {0, 700101},            // 1970-01-01 08:00:00
      {2147483647, 1380119},  // 2038-01-19 11:14:07
  });
  ExpectTimeNumbers({{1024621503, 90503}, {1024588800, 0}, {1024675199, 235959}, {0, 80000}});
  ExpectWindowsByLocalDay({879350399, 879350400, 928079999, 928080000, 1039363199, 1039363200});
}

TEST(ShanghaiZone, DaylightSavingOfTheLateEighties) {
  // 1988-07-01 00:30:00 daylight time by the zone's history; Windows' run
  // time applies today's rule, no daylight saving, to every year.
#if defined(_WIN32)
  ExpectDateNumbers({{583687800, 880630}});
  ExpectTimeNumbers({{583687800, 233000}});
#else
  ExpectDateNumbers({{583687800, 880701}});
  ExpectTimeNumbers({{583687800, 3000}});
#endif
}

TEST(UtcZone, LocalDaysRunFromMidnightToMidnight) {
  ExpectDateNumbers({
      {1024617599, 1020620},  // 2002-06-20 23:59:59
      {1024617600, 1020621},  // 2002-06-21 00:00:00
      {1024703999, 1020621},  // 2002-06-21 23:59:59
      {1024704000, 1020622},  // 2002-06-22 00:00:00
      {946684799, 991231},    // 1999-12-31 23:59:59
      {946684800, 1000101},   // 2000-01-01 00:00:00
      {0, 700101},            // 1970-01-01 00:00:00
      {2147483647, 1380119},  // 2038-01-19 03:14:07
  });
  ExpectTimeNumbers({{1024650303, 90503}, {0, 0}, {1024703999, 235959}, {1710039600, 30000}});
  ExpectWindowsByLocalDay({879379199, 879379200, 928108799, 928108800, 1039391999, 1039392000});
}

TEST(NewYorkZone, LocalDaysRunFromMidnightToMidnight) {
  ExpectDateNumbers({
      {1024631999, 1020620},  // 2002-06-20 23:59:59 daylight time
      {1024632000, 1020621},  // 2002-06-21 00:00:00
      {1024718399, 1020621},  // 2002-06-21 23:59:59
      {1024718400, 1020622},  // 2002-06-22 00:00:00
      {946702799, 991231},    // 1999-12-31 23:59:59 standard time
      {946702800, 1000101},   // 2000-01-01 00:00:00
      {2147483647, 1380118},  // 2038-01-18 22:14:07
  });
  ExpectTimeNumbers({{1024664703, 90503}, {1024632000, 0}, {1024718399, 235959}});
  ExpectWindowsByLocalDay({879397199, 879397200, 928123199, 928123200, 1039409999, 1039410000});
}

TEST(NewYorkZone, DaysOfTheDaylightSavingChanges) {
  // 2024-03-10 has 23 hours, 2024-11-03 has 25.
  ExpectDateNumbers({
      {1710046799, 1240309},  // 2024-03-09 23:59:59 standard time
      {1710046800, 1240310},  // 2024-03-10 00:00:00
      {1710053999, 1240310},  // 01:59:59, the last second of standard time
      {1710054000, 1240310},  // 03:00:00 daylight time
      {1710129599, 1240310},  // 23:59:59
      {1710129600, 1240311},  // 2024-03-11 00:00:00
      {1730606399, 1241102},  // 2024-11-02 23:59:59 daylight time
      {1730606400, 1241103},  // 2024-11-03 00:00:00
      {1730611800, 1241103},  // 01:30:00 daylight time
      {1730615400, 1241103},  // 01:30:00 again, standard time
      {1730696399, 1241103},  // 23:59:59
      {1730696400, 1241104},  // 2024-11-04 00:00:00
  });
  ExpectTimeNumbers({{1710053999, 15959},
                     {1710054000, 30000},
                     {1730611800, 13000},
                     {1730615400, 13000},
                     {1730696399, 235959}});
}

TEST(NewYorkZone, DaylightSavingRulesBefore2007) {
  // 2002-03-19 23:30:00 standard time by the rules of 2002, which started
  // daylight saving in April; Windows' run time applies today's rule, which
  // starts it in March, to every year.
#if defined(_WIN32)
  ExpectDateNumbers({{1016598600, 1020320}});
  ExpectTimeNumbers({{1016598600, 3000}});
#else
  ExpectDateNumbers({{1016598600, 1020319}});
  ExpectTimeNumbers({{1016598600, 233000}});
#endif
}

}  // namespace
}  // namespace velt::test

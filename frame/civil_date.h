// Days of the proleptic Gregorian calendar: a day as its count from
// 1970-01-01, as a year, month and day, and as a DateNumber
// ((year - 1900) * 10000 + month * 100 + day). The standard library's
// calendar does the arithmetic; the library, its host and the tests take
// their days from here.
#pragma once

#include <chrono>
#include <cstdint>

namespace velt {

struct CivilDate {
  int32_t year;   // full year, 2002
  int32_t month;  // 1-12
  int32_t day;    // 1-31
};

// Days since 1970-01-01 (negative before it).
constexpr int64_t DaysFromCivil(CivilDate d) {
  const std::chrono::sys_days days =
      std::chrono::year(d.year) / static_cast<int>(d.month) / static_cast<int>(d.day);
  return days.time_since_epoch().count();
}

constexpr CivilDate CivilFromDays(int64_t days) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
  return {static_cast<int32_t>(static_cast<int>(ymd.year())),
          static_cast<int32_t>(static_cast<unsigned>(ymd.month())),
          static_cast<int32_t>(static_cast<unsigned>(ymd.day()))};
}

constexpr int32_t DateNumberOf(CivilDate d) {
  return (d.year - 1900) * 10000 + d.month * 100 + d.day;
}

constexpr CivilDate CivilDateOf(int32_t date_number) {
  return {1900 + date_number / 10000, date_number / 100 % 100, date_number % 100};
}

static_assert(DaysFromCivil({1970, 1, 1}) == 0 && DaysFromCivil({2000, 3, 1}) == 11017);
static_assert(DateNumberOf(CivilFromDays(11017)) == 1000301);

}  // namespace velt

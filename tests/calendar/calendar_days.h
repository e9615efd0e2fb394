// Days for calendar tests: a DateNumber's noon in UTC, which falls on that
// same day in every zone the tests run under (offsets of less than twelve
// hours), and the neighbouring days.
#pragma once

#include <cstdint>
#include <vector>

#include "support/test_record.h"

namespace velt::test {

inline constexpr int32_t kDay = 86400;

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
inline int32_t DaysFromCivil(int32_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  const int32_t era = (y >= 0 ? y : y - 399) / 400;
  const int32_t yoe = y - era * 400;
  const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The DateNumber of the day `days` days after 1970-01-01.
inline int32_t DateNumberOfDay(int32_t days) {
  const int32_t z = days + 719468;
  const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int32_t doe = z - era * 146097;
  const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int32_t mp = (5 * doy + 2) / 153;
  const int32_t d = doy - (153 * mp + 2) / 5 + 1;
  const int32_t m = mp < 10 ? mp + 3 : mp - 9;
  const int32_t y = yoe + era * 400 + (m <= 2);
  return (y - 1900) * 10000 + m * 100 + d;
}

inline int32_t DayOf(int32_t date_number) {
  return DaysFromCivil(1900 + date_number / 10000, date_number / 100 % 100, date_number % 100);
}

inline int32_t NoonUtcOf(int32_t date_number) { return DayOf(date_number) * kDay + kDay / 2; }

inline int32_t DayAfter(int32_t date_number) { return DateNumberOfDay(DayOf(date_number) + 1); }
inline int32_t DayBefore(int32_t date_number) { return DateNumberOfDay(DayOf(date_number) - 1); }

inline std::vector<Bar> BarsAt(const std::vector<int32_t>& times) {
  std::vector<Bar> bars;
  for (int32_t t : times) bars.push_back(MakeBar(1, 1, 1, 1, 0, 0, t));
  return bars;
}

inline std::vector<Bar> BarsOnDays(const std::vector<int32_t>& date_numbers) {
  std::vector<int32_t> times;
  for (int32_t d : date_numbers) times.push_back(NoonUtcOf(d));
  return BarsAt(times);
}

inline std::vector<float> Floats(const std::vector<int32_t>& values) {
  return std::vector<float>(values.begin(), values.end());
}

}  // namespace velt::test

// Days for calendar tests: a DateNumber's noon in UTC, which falls on that
// same day in every zone the tests run under (offsets of less than twelve
// hours), and the neighbouring days.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/civil_date.h"
#include "support/test_record.h"

namespace velt::test {

inline constexpr int32_t kDay = 86400;

// The DateNumber of the day `days` days after 1970-01-01.
inline int32_t DateNumberOfDay(int32_t days) { return DateNumberOf(CivilFromDays(days)); }

inline int32_t DayOf(int32_t date_number) {
  return static_cast<int32_t>(DaysFromCivil(CivilDateOf(date_number)));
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

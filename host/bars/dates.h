// Dates and clock times as bar files write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/bars/bars.h"

namespace velt::host {

// A calendar day read from text. A day with the year last (3/2/2015) keeps
// its first two groups until the order of day and month is known.
struct Day {
  enum Status : uint8_t { Good, Bad, YearLast } status = Bad;
  int16_t year = 0;
  uint8_t month = 0, day = 0;
  uint8_t first = 0, second = 0;  // YearLast: the two groups before the year

  // YearLast: the day in one order; false where that order gives no day.
  bool In(DateOrder order, Day* out) const;
};

// YYYYMMDD; three groups of digits joined by the same '-', '/' or '.', the
// year first or last; or a day, an English month name and a year in any
// order with blanks, commas, '-', '/' or '.' between (Jan 02, 2023,
// 02-Jan-2023). Each distinct text is read once per thread.
Day ReadDay(std::string_view text);

// Whether a text begins with an English month's name (Jan, january).
bool BeginsWithMonth(std::string_view text);

// A clock time: HH:MM[:SS[.fraction]], or digits HHMMSS / HMMSS (seconds)
// or HHMM / HMM (minutes), then optionally Z, +hh[:mm] or -hh[:mm] (after
// blanks or not). A fraction of a second is dropped.
struct Clock {
  int32_t second = -1;      // of the day; -1: not a clock time
  bool zoned = false;       // an offset from UTC was written
  int32_t offset = 0;       // seconds east of UTC
  uint8_t digits_form = 0;  // 0 with colons; 4 or 6: the digit form's width
};
Clock ReadClock(std::string_view text);

// The forms ReadDay takes, for messages.
inline constexpr const char* kDayForms =
    "YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, YYYY.MM.DD, DD.MM.YYYY or Jan 02, 2023";

// Why a date with the year last is not read: which orders would read it.
std::string YearLastMessage(std::string_view text, const Day& day);

}  // namespace velt::host

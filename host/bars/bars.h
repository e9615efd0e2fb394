// One security's bars read from a bar file (CSV).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.h"

namespace velt::host {

struct Security {
  std::string file;            // the path it was read from
  std::string code;            // codeText
  bool index = false;          // indexFlag
  bool indexFromName = false;  // an index because its name is not all digits
  int32_t seriesType = 0;
  bool clockTimes = false;  // bars carry a time of day, not only a date
  bool hasAmount = false;   // the file has an `amount` column
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;  // one per bar, zero where the file has no ext column
  // What the reader tells the user without refusing the file: notes and
  // warnings, each one line beginning with the file ("x.csv:4:1: warning:
  // ..."), in the order found. The caller prints them.
  std::vector<std::string> notes;
};

// How a date that puts the year last (3/2/2015) orders day and month.
enum class DateOrder { Unknown, DayFirst, MonthFirst };

struct ReadOptions {
  std::optional<std::string> code;  // else the file name's stem
  bool index = false;               // else: a stem that is not all digits
  int32_t seriesType = 0;
  char separator = 0;  // ',' ';' '\t', or 0: found from the header
  DateOrder dateOrder = DateOrder::Unknown;
};

// Reads a bar file: RFC 4180 CSV (quoted fields, doubled quotes, separators
// and line ends inside quotes) in UTF-8 with or without a byte-order mark or
// UTF-16 with one; a header row (date and/or time, open, high, low, close,
// volume, optional amount and ext0 ... ext11, in any order and case), then
// one bar a row, oldest first or wholly newest first. A fault is an
// InputError with file, line and column.
Security ReadBars(const std::string& path, const ReadOptions& options);

// A calendar day as a command-line option gives it (--as-of, --from, --to),
// in any of the forms a bar file may use, as year * 10000 + month * 100 +
// day; an InputError naming `option` when it is none.
int32_t DayOption(const std::string& text, DateOrder order, const std::string& option);

// The local calendar day of a bar time, year * 10000 + month * 100 + day (0
// when the system cannot convert it).
int32_t LocalDayOf(int32_t time);

// The time value of local noon on a calendar day; false when the day cannot
// be converted or its time does not fit 32 bits.
bool LocalNoon(int year, int month, int day, int32_t* time);

bool AllDigits(const std::string& text);
std::string FileStem(const std::string& path);

}  // namespace velt::host

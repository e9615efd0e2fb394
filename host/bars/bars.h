// One security's bars read from a bar file (CSV).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/record.h"

namespace velt::host {

// Memory that comes zeroed from the system and is not written to make it
// so: ext words a file does not have cost no memory until a function reads
// them. Elements are default-initialized (left as the zeros they are).
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};
using ExtBars = std::vector<ExtBar, ZeroedAllocator<ExtBar>>;

struct Security {
  std::string file;            // the path it was read from
  std::string code;            // codeText
  bool index = false;          // indexFlag
  bool indexFromName = false;  // an index because its name is not all digits
  int32_t seriesType = 0;
  bool clockTimes = false;  // bars carry a time of day, not only a date
  bool hasAmount = false;   // the file has an `amount` column
  std::vector<Bar> bars;
  ExtBars ext;  // one per bar, zero where the file has no ext column
  // What the reader tells the user without refusing the file: notes and
  // warnings, each one line beginning with the file ("x.csv:4:1: warning:
  // ..."), in the order found. The caller prints them.
  std::vector<std::string> notes;
};

// How a date that puts the year last (3/2/2015) orders day and month.
enum class DateOrder { Unknown, DayFirst, MonthFirst };

// What a dot in a number is where a comma is the decimal point: found from
// each column (Unknown), or named.
enum class Thousands : uint8_t { Unknown, Dot, None };

// What a bar with a missing value (empty, null, NaN, -, N/A) becomes.
enum class Missing : uint8_t { Skip, NaN, Refuse };

struct ReadOptions {
  std::optional<std::string> code;  // else the file name's stem
  bool index = false;               // else: a stem that is not all digits
  int32_t seriesType = 0;
  char separator = 0;  // ',' ';' '\t', or 0: found from the header
  DateOrder dateOrder = DateOrder::Unknown;
  Thousands thousands = Thousands::Unknown;
  Missing missing = Missing::Skip;
  std::string close;            // the header of the column read as the close ("": close)
  std::optional<int32_t> asOf;  // read the bars up to this local day only (YYYYMMDD)
};

// Reads a bar file as it streams past: RFC 4180 CSV (quoted fields, doubled
// quotes, separators and line ends inside quotes) in UTF-8 with or without
// a byte-order mark or UTF-16 with one; lines that cannot be the header
// before it, then the header row (date and/or time, or one date-time
// column; open, high, low, close, optional volume, amount and ext0 ...
// ext11, in any order and case), then one bar a row, oldest first or wholly
// newest first. A fault is an InputError with file, line and column.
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

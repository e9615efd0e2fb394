// The columns of a bar file: what each header name means, and which
// separator a header line uses.
#pragma once

#include <string>
#include <string_view>

#include "host/bars/records.h"

namespace velt::host {

enum Column : int {
  kDate,
  kTime,      // the time of day beside a date; alone, a date and time or seconds since 1970
  kDateTime,  // a date and time, or seconds or milliseconds since 1970
  kOpen,
  kHigh,
  kLow,
  kClose,
  kVolume,
  kAmount,
  kExt0,
  kColumnCount = kExt0 + 12,
};
inline constexpr int kNumberColumns = kColumnCount - kOpen;

// The name the host gives a column in its messages.
std::string ColumnName(int c);

// A header name as the reader compares it: without blanks around it or
// the angle brackets some programs put around it (<CLOSE>), lower case.
std::string HeaderKey(std::string_view header);

// The column a header names (-1: one the host does not use). `close`, when
// not empty, is the HeaderKey of the column to read as the close; the column
// named close is then not used.
int ColumnOf(std::string_view header, const std::string& close);

// Of comma, semicolon and tab, the separator that makes the most fields of
// a header line name columns; with none, the one it holds most of.
char FindSeparator(const std::string& path, const Record& header, const std::string& close);

// Whether a line read with `separator` can be the header: it names a date
// or time column or two price columns.
bool CouldBeHeader(const std::string& path, const Record& line, char separator,
                   const std::string& close);

const char* SeparatorName(char c);

}  // namespace velt::host

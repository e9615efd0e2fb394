// One security's bars read from a CSV file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/record.h"

namespace velt::host {

struct Security {
  std::string file;          // the path it was read from
  std::string code;          // codeText
  bool index = false;        // indexFlag
  int32_t seriesType = 0;
  bool clockTimes = false;   // times came from a `time` column, not dates
  bool hasAmount = false;    // the file has an `amount` column
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;   // one per bar, zero where the file has no ext column
};

struct ReadOptions {
  std::optional<std::string> code;  // else the file name's stem
  bool index = false;               // else: a stem that is not all digits
  int32_t seriesType = 0;
};

// Reads a bar file: a header row (date or time, open, high, low, close,
// volume, optional amount and ext0 ... ext11, in any order and case), then
// one bar a row, oldest first. A fault is an InputError with file, line and
// column.
Security ReadBars(const std::string& path, const ReadOptions& options);

// The time value of local noon on a calendar day; false when the day cannot
// be converted or its time does not fit 32 bits.
bool LocalNoon(int year, int month, int day, int32_t* time);

bool AllDigits(const std::string& text);
std::string FileStem(const std::string& path);

}  // namespace velt::host

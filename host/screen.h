// A screen: one script over every bar file of a folder, one row per
// security, filtered, sorted and cut as the user asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/core/library.h"
#include "host/language/script.h"
#include "host/output/report.h"

namespace velt::host {

struct ScreenOptions {
  std::string dir;
  ReadOptions read;   // separator, date order, series type
  std::string where;  // keep the rows for which this holds ("" keeps all)
  std::string sort;   // a statement name or a column ("" keeps code order)
  bool descending = false;
  std::optional<size_t> top;     // at most this many rows
  std::optional<int32_t> as_of;  // the last day the scripts see, YYYYMMDD
  bool results = false;          // each call's result as a column
  unsigned jobs = 0;             // threads; 0: one per core
  bool progress = false;         // a progress bar on standard error
  Format format = Format::Table;
};

// Screens the folder; returns the exit status: 0, or 1 when a file was
// skipped because it could not be read. A bad option or --where is an
// InputError.
int RunScreen(const Library& library, const std::vector<Statement>& statements,
              const ScreenOptions& options);

// The bar files of a folder in code order: every *.csv, by file stem (stems
// of digits by their number, 2 before 10, then the others by name).
std::vector<std::string> SecurityFiles(const std::string& dir);

// Drops the bars dated after `day` (YYYYMMDD, local days), so that no
// function sees them.
void CutAfter(Security* security, int32_t day);

}  // namespace velt::host

// What the host prints: the bars and outputs of one security (run), one row
// per security (screen). The catalogue (list, describe) is in reference.h.
#pragma once

#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace velt::host {

enum class Format { Table, Csv, Json };

// The bars whose rows are printed: indices [first, end).
struct RowRange {
  size_t first = 0, end = 0;
};

// The bars, the outputs and the statements' results and look-backs. In CSV
// the results and look-backs go to standard error, so that standard output
// is one table.
void PrintRun(const Security& security, const std::vector<Statement>& statements,
              const std::vector<Output>& outputs, Format format, RowRange rows);

// The statements' results and look-backs as a small table.
std::string StatementTable(const std::vector<Statement>& statements,
                           const std::vector<Output>& outputs);

// One security's line of a screen: what is kept once its outputs are gone.
struct ScreenRow {
  std::string code;
  std::string file;
  bool index = false;
  size_t bars = 0;
  std::string date;  // of the last bar
  Bar last_bar{};
  std::vector<float> last;      // each statement's last element
  std::vector<int32_t> result;  // each statement's result
};

ScreenRow ScreenRowOf(const Security& security, const std::vector<Output>& outputs);

// The rows of a screen, in the order given; each statement's result too
// when `results`.
void PrintScreen(const std::vector<ScreenRow>& rows, const std::vector<Statement>& statements,
                 Format format, bool results);

}  // namespace velt::host

// What the host prints: the bars and outputs of one security (run), one row
// per security (screen), and the catalogue (list, describe).
#pragma once

#include <string>
#include <vector>

#include "host/bars.h"
#include "host/evaluate.h"
#include "host/script.h"

namespace velt::host {

enum class Format { Table, Csv, Json };

void PrintRun(const Security& security, const std::vector<Statement>& statements,
              const std::vector<Output>& outputs, Format format);

// One security's line of a screen: what is kept once its outputs are gone.
struct ScreenRow {
  std::string code;
  std::string file;
  bool index = false;
  size_t bars = 0;
  std::string date;  // of the last bar
  float close = 0.0f;
  std::vector<float> last;      // each statement's last element
  std::vector<int32_t> result;  // each statement's result
};

ScreenRow ScreenRowOf(const Security& security, const std::vector<Output>& outputs);

// Screen output that streams: a header before the first row, rows as they
// come, a closing part after the last.
class ScreenPrinter {
 public:
  ScreenPrinter(const std::vector<Statement>& statements, Format format);
  void Add(ScreenRow row);
  void Finish();

 private:
  const std::vector<Statement>& statements_;
  Format format_;
  std::vector<ScreenRow> rows_;  // the table waits for all rows to size its columns
  size_t printed_ = 0;
};

void PrintList(Format format);
void PrintDescription(const CatalogueEntry& entry, Format format);

}  // namespace velt::host

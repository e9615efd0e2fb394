// Runs a script's statements over one security, in order: an entry call
// through the library (one call record per statement, as the charting
// program makes them), any other statement by evaluating its expression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/core/library.h"
#include "host/language/operations.h"
#include "host/language/script.h"

namespace velt::host {

struct Output {
  std::vector<float> values;  // one per bar; untouched (blank) elements hold the marker
  int32_t result = 0;         // what the function returned; for an expression its first
                              // non-blank bar (the bar count when it has none)
  int32_t lookback = 0;       // what its NAME_CALC_PREV companion returned; for an
                              // expression the same as its result
};

std::vector<Output> Evaluate(const Library& library, const std::vector<Statement>& statements,
                             const Security& security);

// What the leaves of an expression stand for: series of `count` values.
class Leaves {
 public:
  virtual ~Leaves() = default;
  virtual const float* Field(BarField field) const = 0;
  virtual const float* Earlier(size_t statement) const = 0;
  virtual float Row(int value) const = 0;            // --where: a number of the row
  virtual std::string RowText(int value) const = 0;  // --where: a text of the row
};

// Evaluates an expression into `out` (`count` elements), working in `room`
// (kept by the caller for the next evaluation) or in room of its own.
void EvaluateExpression(const Expr& e, const Leaves& leaves, size_t count, float* out,
                        Workspace* room = nullptr);

// The note on a statement whose call returned -1: where it is, and when its
// function refuses a call (from the catalogue), or where to look. `how_often`
// is put after "returned -1" ("for 3 of 40 securities, the first 000001").
std::string RefusalNote(const Statement& statement, const std::string& how_often);

}  // namespace velt::host

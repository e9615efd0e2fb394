// Runs a script's statements over one security, in order, through the
// library: one call record per statement, as the charting program makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/core/library.h"
#include "host/language/script.h"

namespace velt::host {

struct Output {
  std::vector<float> values;  // one per bar; untouched elements hold the marker
  int32_t result = 0;         // what the function returned
  int32_t lookback = 0;       // what its NAME_CALC_PREV companion returned
};

std::vector<Output> Evaluate(const Library& library, const std::vector<Statement>& statements,
                             const Security& security);

// The note on a statement whose call returned -1: where it is, and when its
// function refuses a call (from the catalogue), or where to look. `how_often`
// is put after "returned -1" ("for 3 of 40 securities, the first 000001").
std::string RefusalNote(const Statement& statement, const std::string& how_often);

}  // namespace velt::host

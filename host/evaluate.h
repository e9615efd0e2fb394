// Runs a script's statements over one security, in order, through the
// library: one call record per statement, as the charting program makes them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/bars.h"
#include "host/library.h"
#include "host/script.h"

namespace velt::host {

struct Output {
  std::vector<float> values;  // one per bar; untouched elements hold the marker
  int32_t result = 0;         // what the function returned
  int32_t lookback = 0;       // what its NAME_CALC_PREV companion returned
};

std::vector<Output> Evaluate(const Library& library, const std::vector<Statement>& statements,
                             const Security& security);

}  // namespace velt::host

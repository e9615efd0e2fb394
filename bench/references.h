// The entries that have a faster path than their literal algorithm, each with
// the literal algorithm kept in the library as its reference. The benchmarks
// run both on the same records so each such row shows the ratio.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/record.h"
#include "series/moving_average.h"

namespace velt::bench {

struct Reference {
  const char* name;
  int32_t (*literal)(const CalcRecord&);
};

inline constexpr Reference kReferences[] = {
    {"MYMACLOSE", CloseAverageLiteral},
    {"HA", CloseAverageOfHundredMinusLiteral},
    {"MYMAVAR", CloseAverageFromSeriesStartLiteral},
    {"MYMVAR", SeriesAverageLiteral},
    {"HMAVAR", FieldAverageLiteral},
};

inline const Reference* FindReference(std::string_view name) {
  for (const Reference& r : kReferences) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace velt::bench

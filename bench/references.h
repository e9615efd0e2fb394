// The entries that have a faster path than their literal algorithm, each with
// the literal algorithm kept in the library as its reference. The benchmarks
// run both on the same records so each such row shows the ratio.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/record.h"
#include "lookahead/match_distance.h"
#include "lookahead/window_extremes.h"
#include "lookahead/zone_counts.h"
#include "series/moving_average.h"
#include "series/random.h"

namespace velt::bench {

// The random series drawn one by one, on a generator of the benchmark's own.
inline int32_t RandomSeriesDrawnOneByOne(const CalcRecord& r) {
  thread_local uint32_t state = 1;
  return RandomSeriesLiteral(r, state);
}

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
    {"HRAND", RandomSeriesDrawnOneByOne},
    {"HHH", WindowHighestLiteral},
    {"HLL", WindowLowestLiteral},
    {"HMPA", MatchDistanceLiteral},
    {"HXD", ZoneCountLiteral},
    {"HHHV", ForwardVolumeSumLiteral},
};

inline const Reference* FindReference(std::string_view name) {
  for (const Reference& r : kReferences) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace velt::bench

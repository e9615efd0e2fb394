// Parameters that take each fast path of the table (exports/functions.h)
// into its regimes on typical prices (a daily walk in cents), for the tests
// and the fuzz target's seeds: p1 and p2 as the entry's shape takes them.
// For an entry whose first parameter is a series, p1 is the series' last
// value where the entry reads its window there (ReadsWindowFromSeries), and
// otherwise unused. The first row of an entry is its plainest call.
#pragma once

#include <cstring>

namespace velt::test {

struct FastCallParams {
  const char* entry;
  float p1, p2;
};

inline constexpr FastCallParams kFastCallParams[] = {
    {"MYMACLOSE", 5, 0}, {"MYMACLOSE", 20, 0}, {"MYMACLOSE", 250, 0},  // lanes, sliding sums
    {"HA", 95, 0},       {"HA", 80, 0},        {"HA", -150, 0},       {"MYMAVAR", 0, 20},
    {"MYMAVAR", 0, 250}, {"MYMVAR", 0, 20},    {"MYMVAR", 0, 250},    {"HMAVAR", 20, 4},
    {"HMAVAR", 250, 4},  {"HRAND", 5, 0},      {"HRAND", 250, 0},     {"HHH", 4, 20},
    {"HHH", 4, 250},     {"HLL", 4, 20},       {"HLL", 4, 250},       {"HMPA", 4, 4},
    {"HMPA", 1, 0},  // the close against itself, against the open
    {"HXD", 20, 0.5f},   {"HXD", 500, 0.5f},   {"HXD", 5000, 0.5f},  // sorted, sorted, long windows
    {"HHHV", 4, 1},      {"HHHV", 0, 2},
};

// The moving average of a price field reads its window from the last value
// of its series.
inline bool ReadsWindowFromSeries(const char* entry) { return std::strcmp(entry, "HMAVAR") == 0; }

// The first row of `entry`, or null.
inline const FastCallParams* FirstFastCall(const char* entry) {
  for (const FastCallParams& p : kFastCallParams) {
    if (std::strcmp(p.entry, entry) == 0) return &p;
  }
  return nullptr;
}

}  // namespace velt::test

// Typical calls of every fast path of the export table (exports/fast_paths.h)
// that take it into each of its regimes on prices in cents, for the tests
// and the fuzz target's seeds: a window of 5, 20 and 250 bars, and one bar
// past every window a regime edge names; the entry's typical other
// parameters. An entry without a window has its one typical call. The first
// call of an entry is its plainest.
#pragma once

#include <string_view>
#include <vector>

#include "exports/fast_paths.h"

namespace velt::test {

struct FastCallParams {
  const char* entry;
  float p1, p2;
  bool lastIsP1;  // p1 is the last value of the series in param1
};

inline std::vector<FastCallParams> FastCallsOf(const FastPath& path) {
  const auto call = [&path](const CallParameters& c) {
    return FastCallParams{path.entry, c.p1, c.p2, c.lastIsP1};
  };
  if (path.window.parameter == WindowParameter::None) return {call(WithWindow(path, 0))};
  std::vector<int32_t> windows = {5, 20, 250};
  for (size_t k = 0; k < path.edgeCount; ++k) {
    const int32_t w = WindowOfEdge(path, path.edges[k]);
    if (w == RegimeEdge::kAny || w >= path.window.longest) continue;
    bool seen = false;
    for (int32_t v : windows) seen |= v == w + 1;
    if (!seen) windows.push_back(w + 1);
  }
  std::vector<FastCallParams> calls;
  for (int32_t w : windows) calls.push_back(call(WithWindow(path, w)));
  return calls;
}

// Every fast path's calls, in the table's order.
inline const std::vector<FastCallParams>& FastCalls() {
  static const std::vector<FastCallParams> all = [] {
    std::vector<FastCallParams> v;
    for (const FastPath& p : kFastPaths) {
      for (const FastCallParams& c : FastCallsOf(p)) v.push_back(c);
    }
    return v;
  }();
  return all;
}

// The first call of `entry`, or null.
inline const FastCallParams* FirstFastCall(std::string_view entry) {
  for (const FastCallParams& p : FastCalls()) {
    if (entry == p.entry) return &p;
  }
  return nullptr;
}

}  // namespace velt::test

// The entries that have a faster path than their literal algorithm, each with
// the literal algorithm kept in the library as its reference, from the one
// export table's fast-path rows (exports/fast_paths.h). The benchmarks run both on the
// same records so each such row shows the ratio.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "exports/fast_paths.h"
#include "frame/record.h"

namespace velt::bench {

// A fast path's literal reference and the entry's own function (in the
// benchmark's own objects), as the benchmark calls them: a pair with state
// on a generator of the benchmark's own.
struct Reference {
  const FastPath* path;

  int32_t Literal(const CalcRecord& r) const {
    thread_local uint32_t state = 1;
    return path->literal != nullptr ? path->literal(r) : path->literalWithState(r, state);
  }
  int32_t Fast(const CalcRecord& r) const {
    thread_local uint32_t state = 1;
    return path->fast != nullptr ? path->fast(r) : path->fastWithState(r, state);
  }
};

inline const Reference* FindReference(std::string_view name) {
  static const std::vector<Reference> references = [] {
    std::vector<Reference> v;
    for (const FastPath& p : kFastPaths) v.push_back({&p});
    return v;
  }();
  for (const Reference& r : references) {
    if (name == r.path->entry) return &r;
  }
  return nullptr;
}

}  // namespace velt::bench

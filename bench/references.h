// The entries that have a faster path than their literal algorithm, each with
// the literal algorithm kept in the library as its reference, from the one
// export table's fast-path rows (exports/fast_paths.h). The benchmarks run both on the
// same records so each such row shows the ratio.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "exports/fast_paths.h"
#include "frame/record.h"

namespace velt::bench {

struct Reference {
  const char* name;
  int32_t (*literal)(const CalcRecord&);
  int32_t (*fast)(const CalcRecord&);  // the entry's function, in the benchmark's own objects
};

// A pair with state runs its literal reference on a generator of the
// benchmark's own.
template <int32_t (*Literal)(const CalcRecord&, uint32_t&)>
int32_t OnOwnState(const CalcRecord& r) {
  thread_local uint32_t state = 1;
  return Literal(r, state);
}

// A fast path's literal reference and the entry's own function, as the
// benchmark calls them.
struct FastWays {
  int32_t (*literal)(const CalcRecord&);
  int32_t (*fast)(const CalcRecord&);
};

template <size_t K>
constexpr FastWays WaysOf() {
  constexpr const FastPath& p = kFastPaths[K];
  if constexpr (p.fast != nullptr) {
    return {p.literal, p.fast};
  } else {
    return {&OnOwnState<p.literalWithState>, &OnOwnState<p.fastWithState>};
  }
}

template <size_t... K>
constexpr std::array<Reference, sizeof...(K)> ReferencesOf(std::index_sequence<K...>) {
  return {Reference{kFastPaths[K].entry, WaysOf<K>().literal, WaysOf<K>().fast}...};
}

inline constexpr auto kReferences = ReferencesOf(std::make_index_sequence<std::size(kFastPaths)>());

inline const Reference* FindReference(std::string_view name) {
  for (const Reference& r : kReferences) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace velt::bench

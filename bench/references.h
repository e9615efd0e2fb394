// The entries that have a faster path than their literal algorithm, each with
// the literal algorithm kept in the library as its reference, from the one
// table of fast paths (exports/functions.h). The benchmarks run both on the
// same records so each such row shows the ratio.
#pragma once

#include <cstdint>
#include <string_view>

#include "exports/functions.h"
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

#define VELT_BENCH_PAIR(entry, fast, literal) {#entry, &velt::literal, &velt::fast},
#define VELT_BENCH_PAIR_WITH_STATE(entry, fast, literal) \
  {#entry, &OnOwnState<&velt::literal>, &OnOwnState<&velt::fast>},
inline constexpr Reference kReferences[] = {
    VELT_FAST_PATHS(VELT_BENCH_PAIR, VELT_BENCH_PAIR_WITH_STATE)};
#undef VELT_BENCH_PAIR
#undef VELT_BENCH_PAIR_WITH_STATE

inline const Reference* FindReference(std::string_view name) {
  for (const Reference& r : kReferences) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace velt::bench

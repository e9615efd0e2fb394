// The call record that crosses the boundary between the charting host and
// velt, and the per-bar records it points to. The layouts are shared with the
// host: field order and widths bind.
#pragma once

#include <cstddef>
#include <cstdint>

// The layouts are those of the public C header, which checks them.
#define VELT_TYPES_ONLY
#include "include/velt.h"
#undef VELT_TYPES_ONLY

namespace velt {

using ::Bar;
using ::CalcRecord;
using ::ExtBar;

// The number of bars a function may touch: a negative count is no bars.
inline int32_t BarCount(const CalcRecord& r) { return r.barCount > 0 ? r.barCount : 0; }

}  // namespace velt

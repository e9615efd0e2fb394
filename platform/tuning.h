// Where a fast path's ways change, where that differs between the builds:
// 64-bit code has sixteen vector registers and the POPCNT kernels, 32-bit
// code eight and a portable population count. Each constant is used by one
// fast path, which documents it beside its other edges.
#pragma once

#include <cstdint>

namespace velt {

#if defined(__x86_64__)
// The window averages: the shortest window the sliding sum takes where the
// ordered sums run in AVX2 (which sum short windows faster than the sliding
// sum's divisions: up to 15 bars with sixteen registers, 7 with eight).
inline constexpr int32_t kSlidingFromLengthWide = 16;
// The zone counts: the shortest window whose bars are ranked (shorter ones
// take the tests one by one).
inline constexpr int32_t kZoneFewBars = 14;
#else
inline constexpr int32_t kSlidingFromLengthWide = 8;
inline constexpr int32_t kZoneFewBars = 20;
#endif

}  // namespace velt

// Trailing window averages over a column of floats: the work a moving
// average hands over once it has read its call, the literal algorithm
// (every window summed afresh, newest value first; window_average.cpp) and
// two faster ways that give exactly its bits (window_average_sliding.cpp,
// window_average_ordered.cpp).
//
//  - The sliding sum: when every value is a multiple of 2^E and every partial
//    sum stays below 2^(E + p) in magnitude (p the significand width of the
//    sum), no addition of the literal loop rounds, so each window's sum is
//    its exact value, which a running sum updated by (newest - oldest) also
//    reaches without rounding. O(count) instead of O(n * count).
//  - Ordered sums: several consecutive windows summed at once, one in each
//    SIMD lane, each adding its own window's values newest first, exactly
//    as the literal loop does. Used wherever the sliding sum is not exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/column.h"
#include "platform/cpu_features.h"
#include "platform/tuning.h"

namespace velt {

// The precision the running sum of a window is held in.
enum class SumPrecision { Double, Single };

// The windows: out[i] for every i from `first` to `count` - 1 is the average
// of the n values ending at i (so values first - n + 1 ... count - 1 are
// read). Nothing is written when first >= count. Requires n >= 1 and
// first >= n - 1.
struct WindowRange {
  int32_t first;
  int32_t count;
  int32_t n;
};

// Where the ways change. Windows shorter than kSlidingFromLength bars
// (kSlidingFromLengthWide, platform/tuning.h, where the ordered sums run
// in AVX2), or fewer than kSlidingFromWindows of them, go to the ordered
// sums straight away. The ordered sums take kAverageBlock consecutive
// windows at a time, and their values kAverageChunk steps at a time.
inline constexpr int32_t kSlidingFromLength = 4;
inline constexpr int32_t kSlidingFromWindows = 16;
inline constexpr int32_t kAverageBlock = 256;
inline constexpr int32_t kAverageChunk = 256;
// The sliding sum keeps the values it has read (in its units) for windows from
// kSlidingKeptFrom to kSlidingKept bars; other windows read each value
// twice (shorter ones would read a value just after writing it).
inline constexpr int32_t kSlidingKeptFrom = 8;
// The sliding sum takes kSlidingBlock windows at a pass (a block that holds
// a NaN is taken up to it, the rest of it done again by the ordered sums).
inline constexpr int32_t kSlidingBlock = 128;
inline constexpr int32_t kSlidingKept = 256;

// The literal algorithm: a fresh sum per window from +0, newest first, then
// sum / n in double, rounded once to float.
void LiteralWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out);

// Where the sliding sum stopped: it wrote every window before `written`; the
// windows from there on are the caller's to write (some may hold values the
// sliding sum wrote before it found it could not take them). Where it met a NaN or an infinity,
// `resume` is the first window after it that does not hold it (at most the end); -1 where it met
// sums too wide for it, which the windows after would only widen.
struct SlidingStop {
  int32_t written;
  int32_t resume;
};

// The sliding sum, as far as it is exact (a NaN or an infinity, or partial
// sums too wide, end it at the block of windows where they enter), in the
// kernel of `way` (Cpu().way): eight windows at a time with AVX-512, four
// with AVX2, two on the baseline.
SlidingStop SlidingWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                                  CpuWay way);

// The ordered sums, bit for bit the literal algorithm's output, in the
// kernel of `way`: AVX2's lanes (also under AVX-512), or SSE2's.
void OrderedWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                           CpuWay way);

}  // namespace velt

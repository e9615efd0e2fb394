// The highest or lowest value of a chosen price over a window of N bars that
// starts at each bar, cut off at the last bar.
#pragma once

#include <cstdint>

#include "frame/column.h"
#include "frame/record.h"
#include "frame/regime_edge.h"

namespace velt {

int32_t WindowHighest(const CalcRecord& r);  // HHH
int32_t WindowLowest(const CalcRecord& r);   // HLL

// The window loop itself: each window scanned afresh from its first bar, in
// the order of barCount x N reads. The functions above give the same bits in
// the order of barCount reads.
int32_t WindowHighestLiteral(const CalcRecord& r);
int32_t WindowLowestLiteral(const CalcRecord& r);

enum class Extreme { Highest, Lowest };

// A well-formed call's work: out[i] for every i < count is the extreme of
// the column over i ... min(i + n - 1, count - 1), by the loop's rule (a
// value replaces the running extreme when it is not less, or not greater).
struct WindowWork {
  FloatColumn column;
  int64_t n;  // any length; 0 or less leaves each window one bar
  int64_t count;
  float* out;
};
// The call's shape, code and N, read once; false for a refused call.
bool ReadWindowCall(const CalcRecord& r, WindowWork* w);

template <Extreme kExtreme>
void ScanWindows(const WindowWork& w);  // window_extremes.cpp
template <Extreme kExtreme>
void WindowsByBlocks(const WindowWork& w);  // window_extremes_fast.cpp

// Windows of up to kDoublingLongest bars are formed by doubling runs, in
// chunks of kDoublingChunk windows on the stack (with the kDoublingLongest - 1
// bars after them: 4.3 KB); longer ones by blocks of N bars in the output.
inline constexpr int32_t kDoublingLongest = 64;
inline constexpr int32_t kDoublingChunk = 1024;

// Regime edges: windows of one bar, the switch from doubling runs to blocks,
// a chunk whose windows end at the last bar and a last chunk of one bar,
// windows of the whole series and a last block cut short (each way).
inline constexpr RegimeEdge WindowHighestEdges[] = {
    {.p2 = 1},
    {.bars = 3 * kDoublingLongest, .p2 = kDoublingLongest},
    {.bars = kDoublingChunk + 20 - 1, .p2 = 20},
    {.bars = kDoublingChunk + 1, .p2 = 5},
    {.bars = 40, .p2 = 40},
    {.bars = 2 * 20 + 1, .p2 = 20},
    {.bars = 100, .p2 = 100},
    {.bars = 2 * 100 + 1, .p2 = 100}};
inline constexpr const RegimeEdge (&WindowLowestEdges)[8] = WindowHighestEdges;

}  // namespace velt

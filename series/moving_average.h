// Trailing simple moving averages.
#pragma once

#include <cstdint>

#include "frame/record.h"
#include "frame/regime_edge.h"
#include "series/window_average.h"

namespace velt {

int32_t CloseAverage(const CalcRecord& r);                 // MYMACLOSE
int32_t CloseAverageOfHundredMinus(const CalcRecord& r);   // HA
int32_t CloseAverageFromSeriesStart(const CalcRecord& r);  // MYMAVAR
int32_t SeriesAverage(const CalcRecord& r);                // MYMVAR
int32_t FieldAverage(const CalcRecord& r);                 // HMAVAR

// The same functions computed by the literal algorithm alone (every window
// summed afresh), the reference that the faster paths above must equal bit
// for bit.
int32_t CloseAverageLiteral(const CalcRecord& r);
int32_t CloseAverageOfHundredMinusLiteral(const CalcRecord& r);
int32_t CloseAverageFromSeriesStartLiteral(const CalcRecord& r);
int32_t SeriesAverageLiteral(const CalcRecord& r);
int32_t FieldAverageLiteral(const CalcRecord& r);

// Regime edges (frame/regime_edge.h): window lengths around the sliding
// sum's shortest window (with AVX2 and without), the windows whose values
// it keeps and the ordered sums' chunk of steps; bar counts around the
// sliding sum's fewest windows, its block of windows and the ordered sums'
// block of windows.
inline constexpr int32_t kEdgeWindow = kSlidingFromLengthWide;
inline constexpr int32_t kFewestSlidingBars = kEdgeWindow - 1 + kSlidingFromWindows;
inline constexpr int32_t kFirstOrderedBlockBars = kEdgeWindow - 1 + kAverageBlock;
inline constexpr int32_t kChunkBars = kAverageChunk + kAverageBlock;
inline constexpr int32_t kKeptBars = kSlidingKept + 2 * kAverageBlock;
inline constexpr RegimeEdge CloseAverageEdges[] = {
    {.p1 = kEdgeWindow},
    {.bars = kFewestSlidingBars, .p1 = kEdgeWindow},
    {.bars = kFirstOrderedBlockBars, .p1 = kEdgeWindow},
    {.bars = kChunkBars, .p1 = kAverageChunk},
    {.p1 = kSlidingKeptFrom},
    {.p1 = kSlidingFromLength},
    {.bars = kKeptBars, .p1 = kSlidingKept},
    {.bars = kEdgeWindow + kSlidingBlock, .p1 = kEdgeWindow},
};
inline constexpr RegimeEdge CloseAverageOfHundredMinusEdges[] = {
    {.p1 = 100 - kEdgeWindow},
    {.bars = kFewestSlidingBars, .p1 = 100 - kEdgeWindow},
    {.bars = kFirstOrderedBlockBars, .p1 = 100 - kEdgeWindow},
    {.bars = kChunkBars, .p1 = 100 - kAverageChunk},
    {.p1 = 100 - kSlidingKeptFrom},
    {.p1 = 100 - kSlidingFromLength},
    {.bars = kKeptBars, .p1 = 100 - kSlidingKept},
    {.bars = kEdgeWindow + kSlidingBlock, .p1 = 100 - kEdgeWindow},
};
// (the series from bar 0 on)
inline constexpr RegimeEdge CloseAverageFromSeriesStartEdges[] = {
    {.p2 = kEdgeWindow},
    {.bars = kFewestSlidingBars, .p2 = kEdgeWindow},
    {.bars = kFirstOrderedBlockBars, .p2 = kEdgeWindow},
    {.bars = kChunkBars, .p2 = kAverageChunk},
    {.p2 = kSlidingKeptFrom},
    {.p2 = kSlidingFromLength},
    {.bars = kKeptBars, .p2 = kSlidingKept},
    {.bars = kEdgeWindow + kSlidingBlock, .p2 = kEdgeWindow},
};
inline constexpr const RegimeEdge (&SeriesAverageEdges)[8] = CloseAverageFromSeriesStartEdges;
// (the window is the series' last value; code 4, the close)
inline constexpr RegimeEdge FieldAverageEdges[] = {
    {.p1 = kEdgeWindow, .p2 = 4},
    {.bars = kFewestSlidingBars, .p1 = kEdgeWindow, .p2 = 4},
    {.bars = kFirstOrderedBlockBars, .p1 = kEdgeWindow, .p2 = 4},
    {.bars = kChunkBars, .p1 = kAverageChunk, .p2 = 4},
    {.p1 = kSlidingKeptFrom, .p2 = 4},
    {.p1 = kSlidingFromLength, .p2 = 4},
    {.bars = kKeptBars, .p1 = kSlidingKept, .p2 = 4},
    {.bars = kEdgeWindow + kSlidingBlock, .p1 = kEdgeWindow, .p2 = 4},
};

}  // namespace velt

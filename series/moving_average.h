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
// sum's shortest window and the lanes' chunk of steps; bar counts around
// the sliding sum's fewest windows and the lanes' block of windows.
inline constexpr int32_t kEdgeWindow = kSlidingFromLength;
inline constexpr int32_t kFewestSlidingBars = kEdgeWindow - 1 + kSlidingFromWindows;
inline constexpr int32_t kFirstLaneBlockBars = kEdgeWindow - 1 + kAverageBlock;
inline constexpr int32_t kChunkBars = kAverageChunk + kAverageBlock;
inline constexpr RegimeEdge CloseAverageEdges[] = {
    {.p1 = kEdgeWindow},
    {.bars = kFewestSlidingBars, .p1 = kEdgeWindow},
    {.bars = kFirstLaneBlockBars, .p1 = kEdgeWindow},
    {.bars = kChunkBars, .p1 = kAverageChunk},
};
inline constexpr RegimeEdge CloseAverageOfHundredMinusEdges[] = {
    {.p1 = 100 - kEdgeWindow},
    {.bars = kFewestSlidingBars, .p1 = 100 - kEdgeWindow},
    {.bars = kFirstLaneBlockBars, .p1 = 100 - kEdgeWindow},
    {.bars = kChunkBars, .p1 = 100 - kAverageChunk},
};
// (the series from bar 0 on)
inline constexpr RegimeEdge CloseAverageFromSeriesStartEdges[] = {
    {.p2 = kEdgeWindow},
    {.bars = kFewestSlidingBars, .p2 = kEdgeWindow},
    {.bars = kFirstLaneBlockBars, .p2 = kEdgeWindow},
    {.bars = kChunkBars, .p2 = kAverageChunk},
};
inline constexpr const RegimeEdge (&SeriesAverageEdges)[4] = CloseAverageFromSeriesStartEdges;
// (the window is the series' last value; code 4, the close)
inline constexpr RegimeEdge FieldAverageEdges[] = {
    {.p1 = kEdgeWindow, .p2 = 4},
    {.bars = kFewestSlidingBars, .p1 = kEdgeWindow, .p2 = 4},
    {.bars = kFirstLaneBlockBars, .p1 = kEdgeWindow, .p2 = 4},
    {.bars = kChunkBars, .p1 = kAverageChunk, .p2 = 4},
};

}  // namespace velt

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
// In window lengths: each entry's window row in the export table says which
// parameter gives the window (N, 100 - P, or the series' last value).
inline constexpr RegimeEdge WindowAverageEdges[] = {
    {.window = kEdgeWindow},
    {.bars = kFewestSlidingBars, .window = kEdgeWindow},
    {.bars = kFirstOrderedBlockBars, .window = kEdgeWindow},
    {.bars = kChunkBars, .window = kAverageChunk},
    {.window = kSlidingKeptFrom},
    {.window = kSlidingFromLength},
    {.bars = kKeptBars, .window = kSlidingKept},
    {.bars = kEdgeWindow + kSlidingBlock, .window = kEdgeWindow},
};
inline constexpr const RegimeEdge (&CloseAverageEdges)[8] = WindowAverageEdges;
inline constexpr const RegimeEdge (&CloseAverageOfHundredMinusEdges)[8] = WindowAverageEdges;
inline constexpr const RegimeEdge (&CloseAverageFromSeriesStartEdges)[8] = WindowAverageEdges;
inline constexpr const RegimeEdge (&SeriesAverageEdges)[8] = WindowAverageEdges;
// (code 4, the close)
inline constexpr auto FieldAverageEdges = WithParam2(WindowAverageEdges, 4);

}  // namespace velt

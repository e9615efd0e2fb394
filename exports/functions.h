// Every function behind an export, by subsystem; and the entries that have a
// faster way than their literal algorithm, each beside that literal
// reference, which it must equal bit for bit.
#pragma once

#include "calendar/calendar.h"
#include "handoff/handoff.h"
#include "lookahead/lookahead.h"
#include "series/series.h"
#include "stores/stores.h"
// The fast paths' own constants and regime edges.
#include "lookahead/match_distance_fast.h"
#include "lookahead/zone_counts_fast.h"

// One row per fast path, for the tests, the fuzz target and the benchmarks:
//   PAIR(ENTRY, Function, Literal)
//     the velt:: function behind the entry and its literal reference, both
//     int32_t(const CalcRecord&)
//   PAIR_WITH_STATE(ENTRY, Function, Literal)
//     the same on a given generator state: int32_t(const CalcRecord&,
//     uint32_t& state), both leaving the state alike
// Each row's regime edges (frame/regime_edge.h) are `Function`Edges, beside
// the constants that make them.
#define VELT_FAST_PATHS(PAIR, PAIR_WITH_STATE)                                   \
  PAIR(MYMACLOSE, CloseAverage, CloseAverageLiteral)                             \
  PAIR(HA, CloseAverageOfHundredMinus, CloseAverageOfHundredMinusLiteral)        \
  PAIR(MYMAVAR, CloseAverageFromSeriesStart, CloseAverageFromSeriesStartLiteral) \
  PAIR(MYMVAR, SeriesAverage, SeriesAverageLiteral)                              \
  PAIR(HMAVAR, FieldAverage, FieldAverageLiteral)                                \
  PAIR_WITH_STATE(HRAND, RandomSeriesFromState, RandomSeriesLiteral)             \
  PAIR(HHH, WindowHighest, WindowHighestLiteral)                                 \
  PAIR(HLL, WindowLowest, WindowLowestLiteral)                                   \
  PAIR(HMPA, MatchDistance, MatchDistanceLiteral)                                \
  PAIR(HXD, ZoneCount, ZoneCountLiteral)                                         \
  PAIR(HHHV, ForwardVolumeSum, ForwardVolumeSumLiteral)

// Pseudo-random series from a generator whose state lives per thread.
#pragma once

#include <cstdint>

#include "frame/record.h"
#include "frame/regime_edge.h"

namespace velt {

int32_t RandomSeries(const CalcRecord& r);  // HRAND, on the calling thread's generator

// The same on a given generator state, which each leaves where the call's
// draws leave it: the entry's way (each element's N draws composed into one
// step), and the literal draws one by one, N per element.
int32_t RandomSeriesFromState(const CalcRecord& r, uint32_t& state);
int32_t RandomSeriesLiteral(const CalcRecord& r, uint32_t& state);

// What a well-formed call draws: n draws per element for out[n-1 ...
// count-1] (none where n > count).
struct RandomWork {
  int32_t n;  // 0: the call is refused
  int32_t count;
  float* out;
};
// The call's shape and N, read once (after the draw that every call makes).
RandomWork ReadRandomCall(const CalcRecord& r);

void DrawOneByOne(const RandomWork& w, uint32_t& state);  // random.cpp
void DrawComposed(const RandomWork& w, uint32_t& state);  // random_fast.cpp

// Regime edges: N against the bar count (no draws beyond the first where N
// exceeds it), and N of one draw.
inline constexpr RegimeEdge RandomSeriesFromStateEdges[] = {{.p1 = 1}, {.bars = 8, .p1 = 8}};

}  // namespace velt

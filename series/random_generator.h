// The generator behind the random series: a linear congruential step modulo
// 2^32 on a 32-bit state, each draw yielding bits 16 to 30 of the new state.
#pragma once

#include <cstdint>

namespace velt {

inline constexpr uint32_t kDrawMultiplier = 214013u;
inline constexpr uint32_t kDrawIncrement = 2531011u;

// One draw: advances the state and returns a value in 0 ... 32767.
inline int32_t Draw(uint32_t& state) {
  state = state * kDrawMultiplier + kDrawIncrement;
  return static_cast<int32_t>((state >> 16) & 32767u);
}

// The value a state gives as an element of the series: the draw times the
// float nearest 1/32767 (the quotient of two exact floats is rounded once),
// the product in double precision and rounded once to float.
inline float DrawnElement(uint32_t state) {
  constexpr float kDrawScale = 1.0f / 32767.0f;
  const auto value = static_cast<int32_t>((state >> 16) & 32767u);
  return static_cast<float>(static_cast<double>(value) * static_cast<double>(kDrawScale));
}

}  // namespace velt

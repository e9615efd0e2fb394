// A value as the record lines show it: fixed-point with six decimals, the
// exact binary value rounded to nearest (ties to even), as a C99 "%f" gives
// it; "inf", "-inf", and "nan" for every NaN.
#pragma once

#include <cstddef>

namespace velt {

// Writes the text and a terminating zero into out[0 .. size-1] and returns
// the text's length; 0 (and an empty text) when it does not fit.
size_t FixedSixText(double value, char* out, size_t size);

// Room for any float widened to double: 39 integer digits, sign, point,
// six decimals and the terminating zero.
inline constexpr size_t kFloatFixedSixSize = 48;

}  // namespace velt

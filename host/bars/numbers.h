// Numbers as bar files write them: the nearest float of a decimal, with
// thousands grouped or not, a decimal point or a decimal comma.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/bars/bars.h"

namespace velt::host {

enum class NumberIs : uint8_t {
  Good,
  Bad,
  OutOfRange,
  Missing,  // empty, null, NaN, -, N/A (any case)
};

// How a number's dots read, for the column's decision: kDotsGroup (two dots,
// or a dot before a decimal comma), kDecimalComma (a decimal comma and no
// dot: a dot in the file groups thousands), kDotIsPoint (one dot that
// cannot group), kDotEither (one dot and three digits after it, which reads
// either way), or kNoDot.
enum DotForm : uint8_t { kNoDot, kDotsGroup, kDecimalComma, kDotIsPoint, kDotEither };

struct Number {
  NumberIs is = NumberIs::Bad;
  DotForm dots = kNoDot;
  float value = 0;    // with a dot as the point where it is kDotEither
  float grouped = 0;  // kDotEither: with the dot grouping thousands
};

// Reads one field. With `decimal_comma` (a semicolon-separated file) a
// comma is the decimal point and a dot groups thousands or is a point as
// `dots` says (Unknown: as the number shows, kDotEither for the reader to
// settle); otherwise a comma groups thousands and a dot is the point, unless
// `dots` is Dot (dots group, a comma is the point).
Number ReadNumber(std::string_view s, bool decimal_comma, Thousands dots, std::string* scratch);

// A missing value: empty or blank, null, nan, -, n/a in any case.
bool IsMissing(std::string_view s);

bool ParseInt64(std::string_view s, int64_t* out);

// The value the library reads from a code text (leading blanks, a sign,
// digits), or false when its digits do not fit 32 bits.
bool CodeFits(const std::string& code);

}  // namespace velt::host

/*
 * Turns a double into fixed-point text in the caller's buffer, leaving that empty when the text
 * does not fit.
 */
#include "handoff/value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace velt {

size_t FixedSixText(double value, char* out, size_t size) {
  if (size == 0) return 0;
  if (std::isnan(value)) {
    if (size < 4) {
      out[0] = '\0';
      return 0;
    }
    std::memcpy(out, "nan", 4);
    return 3;
  }
  // One byte is held back because to_chars writes no terminator.
  const std::to_chars_result r =
      std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) {
    out[0] = '\0';
    return 0;
  }
  *r.ptr = '\0';
  return static_cast<size_t>(r.ptr - out);
}

}  // namespace velt

/*
 * Reads a record's code text into a 32-bit integer by hand, one character at a time.
 */
#include "frame/security_code.h"

namespace velt {

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int32_t SecurityCode(const CalcRecord& r) {
  if (r.indexFlag != 0) return 0;
  const char* p = r.codeText;
  if (p == nullptr) return 0;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // unsigned, so overflow wraps without undefined behaviour
  // Stops at the first non-digit: "12a" gives 12, "abc" gives 0, and "4294967297" wraps to 1.
  for (; IsDigit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace velt

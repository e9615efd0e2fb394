// The value text of the record lines against the C library's own "%f",
// which rounds the exact binary value to six decimals (glibc natively, the
// MinGW run time's C99 printf in the Windows build).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "handoff/value_text.h"

namespace velt {
namespace {

std::string Text(double v) {
  char out[kFloatFixedSixSize];
  const size_t n = FixedSixText(v, out, sizeof out);
  EXPECT_EQ(std::strlen(out), n);
  return out;
}

TEST(ValueText, MatchesPrintfOverTheFloats) {
  // Every 4099th bit pattern covers each exponent with many mantissas.
  int checked = 0;
  for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (std::isnan(f)) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%f", static_cast<double>(f));
    ASSERT_EQ(expected, Text(f)) << "bits 0x" << std::hex << b;
    ++checked;
  }
  EXPECT_GT(checked, 1000000);
}

TEST(ValueText, NamedCases) {
  const float kMax = std::numeric_limits<float>::max();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {-kMax, "-340282346638528859811704183484516925440.000000"},  // the longest text
      {0.0078125, "0.007812"},                                     // halfway: to even
      {0.0234375, "0.023438"},
      {-1.0078125, "-1.007812"},
      {-0.0, "-0.000000"},
      {-1e-7, "-0.000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},  // no sign for NaN
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Text(c.value)) << c.text;
}

TEST(ValueText, TooSmallABufferGivesNoText) {
  char out[8] = "xxxxxxx";
  EXPECT_EQ(0u, FixedSixText(123.5, out, sizeof out));  // "123.500000" needs 11
  EXPECT_STREQ("", out);
  EXPECT_EQ(3u, FixedSixText(std::nan(""), out, 4));
  EXPECT_STREQ("nan", out);
  EXPECT_EQ(0u, FixedSixText(std::nan(""), out, 3));
}

}  // namespace
}  // namespace velt

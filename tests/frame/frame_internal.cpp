// The call frame's helpers, where no export shows them alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/integer.h"
#include "frame/security_code.h"
#include "frame/shape.h"

namespace velt {
namespace {

TEST(IntegerValue, TruncatesTowardZeroAndKeepsTheLow32Bits) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {0.5f, 0},
      {0.99f, 0},
      {-0.5f, 0},
      {-0.0f, 0},
      {16777216.0f, 16777216},
      {2147483648.0f, std::numeric_limits<int32_t>::min()},  // 2^31 wraps
      {-2147483648.0f, std::numeric_limits<int32_t>::min()},
      {4294967296.0f, 0},  // 2^32
      {4294967296.0f + 512.0f, 512},
      {-4294967296.0f - 512.0f, -512},
      {3.0e9f, static_cast<int32_t>(3000000000u)},
      {4.611686e18f, 0},    // 2^62: low bits zero
      {9.2233720e18f, 0},   // 2^63
      {-9.2233720e18f, 0},  // -2^63
      {1e30f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0},
      {kInf, 0},
      {-kInf, 0},
      {std::numeric_limits<float>::denorm_min(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, IntegerValue(c.value)) << "value " << c.value;
  }
  // Just below 2^63 still converts: its low 32 bits are zero as well.
  EXPECT_EQ(0, IntegerValue(std::nextafter(9.2233720e18f, 0.0f)));
  // 2^40 + 2^31 + 7·2^17: the low word is 2^31 + 917504.
  EXPECT_EQ(static_cast<int32_t>(0x800E0000u),
            IntegerValue(1099511627776.0f + 2147483648.0f + 917504.0f));
}

// A negative start marks param1 as a constant, and a start of 0 or more as a series. Each shape
// also needs the parameter after its last one to be null: param1 and param2 with start -5 are
// ConstantAndNumber, but adding param3 matches none of the four shapes. Parameters beyond that
// first null are ignored, as the row with param4 set shows.
TEST(ParamShape, PresenceAbsenceAndTheSignOfTheStart) {
  const float v = 1.0f;
  const float* p = &v;
  const float* none = nullptr;
  const struct {
    const float *p1, *p2, *p3, *p4;
    int32_t start;
    bool constant, constant_and_number, series_and_number, series_and_two;
  } cases[] = {
      {p, none, none, none, -1, true, false, false, false},
      {p, none, p, p, -1, true, false, false, false},  // param3, param4 not looked at
      {p, none, none, none, 0, false, false, false, false},
      {none, none, none, none, -1, false, false, false, false},
      {p, p, none, none, -1, false, true, false, false},
      {p, p, none, p, -5, false, true, false, false},
      {p, p, p, none, -1, false, false, false, false},
      {p, p, none, none, 0, false, false, true, false},
      {p, p, none, none, 7, false, false, true, false},
      {p, p, p, none, 0, false, false, false, true},
      {p, p, p, p, 0, false, false, false, false},
      {p, none, p, none, 0, false, false, false, false},
      {none, p, p, none, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    CalcRecord r{};
    r.param1 = c.p1;
    r.param2 = c.p2;
    r.param3 = c.p3;
    r.param4 = c.p4;
    r.param1Start = c.start;
    // The rows have no names, so a failure is identified by which parameters are present and by
    // the start.
    SCOPED_TRACE(testing::Message() << (c.p1 != nullptr) << (c.p2 != nullptr) << (c.p3 != nullptr)
                                    << (c.p4 != nullptr) << " start " << c.start);
    EXPECT_EQ(c.constant, HasShape(r, ParamShape::Constant));
    EXPECT_EQ(c.constant_and_number, HasShape(r, ParamShape::ConstantAndNumber));
    EXPECT_EQ(c.series_and_number, HasShape(r, ParamShape::SeriesAndNumber));
    EXPECT_EQ(c.series_and_two, HasShape(r, ParamShape::SeriesAndTwoNumbers));
    // None sets no condition on the parameters, so it holds for each row, even those that match
    // another shape.
    EXPECT_TRUE(HasShape(r, ParamShape::None));
  }
}

// Leading white space is skipped, then one sign is allowed, then digits are read up to the first
// other character. In "+-1" the second sign ends the number before any digit, which gives 0.
// Overflow is defined here, unlike in atoi: 4294967297 is 2^32 + 1 and gives 1.
TEST(SecurityCode, ReadsTheTextAsAtoiWithWrapAround) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"000001", 1},
      {"600000", 600000},
      {" 12abc", 12},
      {"\t\n\v\f\r 7", 7},
      {"", 0},
      {"abc", 0},
      {"+42", 42},
      {"-42", -42},
      {"+-1", 0},
      {"- 1", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int32_t>::min()},
      {"4294967297", 1},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"99999999999999999999", 1661992959},  // modulo 2^32
      {"12 34", 12},
  };
  for (const auto& c : cases) {
    CalcRecord r{};
    r.codeText = c.text;
    EXPECT_EQ(c.expected, SecurityCode(r)) << '"' << c.text << '"';
  }
}

TEST(SecurityCode, AnIndexHasCodeZeroAndItsTextIsNotRead) {
  CalcRecord r{};
  r.indexFlag = 1;
  // A read through this pointer would most likely crash the test, so passing shows that the flag
  // is examined before the text.
  r.codeText = reinterpret_cast<const char*>(static_cast<uintptr_t>(16));  // not readable
  EXPECT_EQ(0, SecurityCode(r));
  // Any nonzero flag means an index, not just 1 or a positive value.
  r.indexFlag = -7;
  EXPECT_EQ(0, SecurityCode(r));
  r.indexFlag = 0;
  // Without the flag the text does count, and a null pointer then gives code 0 like a text without
  // digits.
  r.codeText = nullptr;
  EXPECT_EQ(0, SecurityCode(r));
}

}  // namespace
}  // namespace velt

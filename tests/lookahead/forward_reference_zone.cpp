#include <gtest/gtest.h>

#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

constexpr int32_t kDay = 86400;
constexpr int32_t kHour = 3600;

// Runs with the zone eight hours east of UTC.
TEST(ForwardReferenceZone, DateCodeReadsTheLocalDay) {
  const int32_t june18 = 11856 * kDay;  // 2002-06-18 00:00 UTC
  const std::vector<Bar> bars = {
      MakeBar(1, 1, 1, 1, 0, 0, june18 + 15 * kHour),         // 06-18 23:00 local
      MakeBar(1, 1, 1, 1, 0, 0, june18 + 16 * kHour),         // 06-19 00:00 local
      MakeBar(1, 1, 1, 1, 0, 0, june18 + kDay + 15 * kHour),  // 06-19 23:00 local
  };
  TestRecord r(bars);
  EXPECT_EQ(0, r.Constant(15.0f).Param2(1.0f).Call("HB"));
  EXPECT_SAME_BITS(r.Out(), {1020618, 1020619, 1020619});
}

}  // namespace
}  // namespace velt::test

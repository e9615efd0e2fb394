// What the hold registers make of NaNs and infinities: a NaN is not
// positive, so it never enters a register, and an infinite register steps
// to itself; neither ever turns into a NaN of the registers' own making.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "stores/store_helpers.h"
#include "support/nan_payloads.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

TEST(NaNPayload, NoNaNReachesAHoldRegister) {
  // NaNs of every payload at bars 0 and 1 and between the positive inputs;
  // the last input equals Y = +inf, but inf - inf is NaN, which is not
  // within the tolerance, so the last element keeps its value.
  const std::vector<float> input = {kSignallingNaN,         kQuietNaN, 3,         kNegativeNaN,
                                    kNegativeSignallingNaN, kInf,      kQuietNaN, kInf};
  const struct {
    const char* name;
    std::vector<float> out;
  } cases[] = {
      {"HINNVAR", {0, 0, 3, 3, 3, kInf, kInf, kInf}},
      {"HINCVAR", {0, 0, 3, 4, 5, kInf, kInf, kInf}},
      {"HDECVAR", {0, 0, 3, 2, 1, kInf, kInf, kInf}},
  };
  constexpr float kSlot = 11;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearHeld(kSlot);
    TestRecord r(BarsWithCloses(std::vector<float>(input.size(), 1.0f)));
    EXPECT_EQ(0, r.Series(0, input).Param2(kInf).Param3(kSlot).Call(c.name));
    EXPECT_SAME_BITS(r.Out(), c.out);
    EXPECT_EQ(kInf, HeldValue(kSlot));
  }
  ClearHeld(kSlot);
}

}  // namespace
}  // namespace velt::test

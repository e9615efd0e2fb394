#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();

// open, high, low, close, volume, amount
Bar Prices(float open, float high, float low, float close, float volume, float amount) {
  return MakeBar(open, high, low, close, volume, amount);
}

TEST(PriceBlend, AmountPerVolumeForASecurity) {
  TestRecord r({Prices(1, 2, 3, 4, 100, 10000), Prices(1, 2, 3, 4, 85406, 754120.875f),
                Prices(1, 2, 3, 4, 0, 5), Prices(1, 2, 3, 4, -0.0f, 5), Prices(1, 2, 3, 4, 0, -5),
                Prices(1, 2, 3, 4, 0, 0), Prices(1, 2, 3, 4, kInf, kInf)});
  EXPECT_EQ(0, r.Constant(0.0f).Call("HZX"));
  EXPECT_EQ(Bits(1.0f), Bits(r.Out()[0]));
  // One quotient and one product in double, rounded once: a division by 100
  // would give 0x3db4d5c4.
  EXPECT_EQ(0x3db4d5c3u, Bits(r.Out()[1]));
  // A volume of 0 is not guarded.
  EXPECT_EQ(kInf, r.Out()[2]);
  EXPECT_EQ(-kInf, r.Out()[3]);
  EXPECT_EQ(-kInf, r.Out()[4]);
  EXPECT_TRUE(std::isnan(r.Out()[5]));
  EXPECT_TRUE(std::isnan(r.Out()[6]));
}

TEST(PriceBlend, WeightedPricesForAnIndex) {
  const float big = 1152921504606846976.0f;  // 2^60
  TestRecord r({Prices(9.5f, 11, 9, 10, 0, 0), Prices(114.33f, 576.35f, 871.0f, 667.4f, 1, 1),
                // In the written order 3 x 2^60 + 1 loses the 1, then the high
                // cancels and the open adds 1; another order would keep 2.
                Prices(1, -3 * big, 1, big, 0, 0)});
  for (int32_t flag : {1, -1, 7}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(0, r.AsIndex(flag).Constant(3.0f).Call("HZX"));
    EXPECT_EQ(0x411eaaabu, Bits(r.Out()[0]));  // 59.5 x float(1/6), about 9.916667
    // Double sums rounded once, times float(1/6): a division by 6 gives
    // 0x44147eb8, float arithmetic 0x44147eba.
    EXPECT_EQ(0x44147eb9u, Bits(r.Out()[1]));
    EXPECT_EQ(Bits(1.0f / 6.0f), Bits(r.Out()[2]));
  }
}

TEST(PriceBlend, OnlyANegativeParameterSwitchesItOff) {
  TestRecord r({Prices(1, 2, 3, 4, 100, 10000), Prices(1, 2, 3, 4, 100, 20000)});
  for (float p : {0.0f, 5.0f, 11.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), -kInf}) {
    EXPECT_EQ(0, r.Constant(p).Call("HZX")) << p;
    EXPECT_SAME_BITS(r.Out(), {1.0f, 2.0f});
  }
  for (float p : {-1.0f, -1e9f}) {
    EXPECT_EQ(0, r.Constant(p).Call("HZX")) << p;
    EXPECT_SAME_BITS(r.Out(), {U, U});
  }
}

TEST(PriceBlend, MalformedCallsAndNoBars) {
  TestRecord base({Prices(1, 2, 3, 4, 100, 10000), Prices(1, 2, 3, 4, 100, 20000)});
  // (A broken shape: hostile_records.cpp, for every entry.)
  for (int32_t count : {0, -2}) {
    TestRecord r(base);
    EXPECT_EQ(0, r.WithBarCount(count).Constant(1.0f).Call("HZX"));
    EXPECT_SAME_BITS(r.Out(), {U, U});
  }
}

}  // namespace
}  // namespace velt::test

// Which NaN a weighted price or a forward volume sum carries: the one its
// expression or its running sum meets first, on both builds.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/nan_payloads.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float qA = kQuietNaN;
const float sB = kSignallingNaN;
const float nC = kNegativeNaN;
const float sD = kNegativeSignallingNaN;
const float kDefault = FromBits(kDefaultNaNBits);
float Q(float nan) { return FromBits(Quieted(nan)); }

// HOK with W > 0: (W x close + low + high + open) / (W + 3), in that order.
TEST(NaNPayload, TheWeightedPriceCarriesTheFirstNaNOfItsSum) {
  const struct {
    const char* what;
    float open, high, low, close;
    float price;
  } cases[] = {
      {"close before low", 1, 1, qA, sB, Q(sB)},
      {"low before high", 1, nC, sD, 1, Q(sD)},
      {"high before open", qA, nC, 1, 1, nC},
      {"low before open", sB, 1, qA, 1, qA},
      {"close before open", nC, 1, 1, qA, qA},
      {"all four: the close's", qA, sB, nC, sD, Q(sD)},
      {"W x close meeting -inf", 1, 1, -kInf, kInf, kDefault},
      {"a later NaN keeps the default", qA, 1, -kInf, kInf, kDefault},
      {"inf meeting -inf at the open", -kInf, kInf, 1, 1, kDefault},
      {"a NaN before the infinities meet", -kInf, sB, kInf, 1, Q(sB)},
  };
  for (float w : {1.0f, 2.0f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", W " + std::to_string(w));
      TestRecord r({MakeBar(c.open, c.high, c.low, c.close), MakeBar(11, 12, 9, 10)});
      EXPECT_EQ(0, r.Constant(0).Param2(w).Call("HOK"));
      EXPECT_SAME_BITS(std::vector<float>{r.Out()[0]}, {c.price});
    }
  }
}

// HHHV: the volumes of the later bars that count, added in index order.
// The reference is bar i's open (code 1), 5 at bar 0; a later close counts
// below when it is not above it, above when it is not below it.
TEST(NaNPayload, AForwardVolumeSumCarriesTheFirstNaNItAdds) {
  const struct {
    const char* what;
    std::vector<float> closes, volumes;
    float below, above;
  } cases[] = {
      {"the earlier of two", {5, 5, 5}, {0, sB, qA}, Q(sB), Q(sB)},
      {"the earlier of three", {5, 5, 5, 5}, {0, nC, sD, qA}, nC, nC},
      {"a volume that does not count is not met", {0, 9, 0}, {0, qA, sD}, Q(sD), qA},
      {"+inf meeting -inf makes the default NaN",
       {5, 5, 5, 5},
       {0, kInf, -kInf, sB},
       kDefault,
       kDefault},
      {"a NaN met before the infinities meet", {5, 5, 5, 5}, {0, -kInf, nC, kInf}, nC, nC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bar> bars;
    for (size_t j = 0; j < c.closes.size(); ++j) {
      bars.push_back(MakeBar(5, 0, 0, c.closes[j], c.volumes[j]));
    }
    for (float mode : {1.0f, 2.0f}) {
      TestRecord r(bars);
      EXPECT_EQ(0, r.Constant(1).Param2(mode).Call("HHHV"));
      EXPECT_SAME_BITS(std::vector<float>{r.Out()[0]}, {mode == 1 ? c.below : c.above});
    }
  }
}

// Long series take the lanes, many bars at once, and a tail one bar at a
// time: every bar's sum must carry what its own loop carries.
TEST(NaNPayload, EveryForwardVolumeSumOfALongSeriesCarriesItsOwnFirstNaN) {
  for (int count : {15, 40, 101}) {
    const std::vector<float> volumes = ScatteredNaNs(count, 5u + static_cast<uint32_t>(count));
    std::vector<Bar> bars;
    uint32_t s = 99;
    for (int j = 0; j < count; ++j) {
      s = s * 1664525u + 1013904223u;
      // References 3 or 10, closes 0 or 5: some later bars count, some not.
      bars.push_back(
          MakeBar((s >> 20) % 2 ? 3.0f : 10.0f, 0, 0, (s >> 24) % 2 ? 0.0f : 5.0f, volumes[j]));
    }
    for (float mode : {1.0f, 2.0f}) {
      std::vector<float> expected;
      for (int i = 0; i < count; ++i) {
        OrderedSum sum;
        for (int j = i + 1; j < count; ++j) {
          const bool counts =
              mode == 1 ? !(bars[j].close > bars[i].open) : !(bars[j].close < bars[i].open);
          if (counts) sum.Add(bars[j].volume);
        }
        expected.push_back(sum.Sum());
      }
      SCOPED_TRACE(std::to_string(count) + " bars, mode " + std::to_string(mode));
      TestRecord r(bars);
      EXPECT_EQ(0, r.Constant(1).Param2(mode).Call("HHHV"));
      EXPECT_SAME_BITS(r.Out(), expected);
    }
  }
}

}  // namespace
}  // namespace velt::test

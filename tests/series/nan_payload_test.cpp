// Which NaN an average or a blended price carries: the one its sum meets
// first, on both builds and on every path the averages take.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/nan_payloads.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();
const float qA = kQuietNaN;
const float sB = kSignallingNaN;
const float nC = kNegativeNaN;
const float sD = kNegativeSignallingNaN;
const float kDefault = FromBits(kDefaultNaNBits);

// The averages that sum a column: MYMACLOSE and MYMVAR in double, HMAVAR in
// single precision. `values` are the closes (and the series for MYMVAR).
struct Average {
  const char* name;
  int32_t Call(TestRecord& r, const std::vector<float>& values, int32_t n) const {
    const std::string s = name;
    if (s == "MYMACLOSE") return r.Constant(static_cast<float>(n)).Call(name);
    if (s == "MYMVAR") return r.Series(0, values).Param2(static_cast<float>(n)).Call(name);
    std::vector<float> window(values.size(), 0.0f);  // HMAVAR: N is the last element
    window.back() = static_cast<float>(n);
    return r.Series(0, window).Param2(4.0f).Call(name);
  }
};
const Average kAverages[] = {{"MYMACLOSE"}, {"MYMVAR"}, {"HMAVAR"}};

// One window of three bars, summed newest first: bar 2, bar 1, bar 0.
TEST(NaNPayload, AWindowCarriesTheFirstNaNItsSumMeets) {
  const struct {
    const char* what;
    std::vector<float> values;
    float average;
  } cases[] = {
      {"the newest of three NaNs", {qA, sB, nC}, nC},
      {"a signalling NaN, quieted", {nC, 1, sB}, FromBits(Quieted(sB))},
      {"the newer of two, the oldest signalling", {sD, qA, 1}, qA},
      {"a negative signalling NaN, quieted", {qA, sD, 2}, FromBits(Quieted(sD))},
      {"one NaN among numbers", {qA, 1, 2}, qA},
      {"+inf meeting -inf makes the default NaN", {2, -kInf, kInf}, kDefault},
      {"which an older NaN does not replace", {sB, -kInf, kInf}, kDefault},
      {"a NaN met before the infinities meet", {-kInf, nC, kInf}, nC},
      {"infinities of one sign", {kInf, 1, kInf}, kInf},
  };
  for (const Average& a : kAverages) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(a.name) + ": " + c.what);
      TestRecord r(BarsWithCloses(c.values));
      EXPECT_EQ(2, a.Call(r, c.values, 3));
      EXPECT_SAME_BITS(r.Out(), {U, U, c.average});
    }
  }
}

// Long series take the ordered sums, and some of their windows the
// scalar tail: every window must carry what its own literal sum carries.
TEST(NaNPayload, EveryWindowOfALongSeriesCarriesItsOwnFirstNaN) {
  for (int count : {20, 75, 300}) {
    const std::vector<float> values = ScatteredNaNs(count, 17u + static_cast<uint32_t>(count));
    for (int32_t n : {1, 2, 3, 5, 12}) {
      std::vector<float> expected(n - 1, U);
      for (int i = n - 1; i < count; ++i) {
        OrderedSum sum;
        for (int j = i; j > i - n; --j) sum.Add(values[j]);
        expected.push_back(sum.Average(n));
      }
      for (const Average& a : kAverages) {
        SCOPED_TRACE(std::string(a.name) + ", " + std::to_string(count) + " bars, N " +
                     std::to_string(n));
        TestRecord r(BarsWithCloses(values));
        EXPECT_EQ(n - 1, a.Call(r, values, n));
        EXPECT_SAME_BITS(r.Out(), expected);
      }
    }
  }
}

// HZX: (amount / volume) x 0.01 for a security, and
// (((close x 3 + low) + high) + open) x 1/6 for an index.
TEST(NaNPayload, ThePriceBlendCarriesTheFirstNaNOfItsExpression) {
  const struct {
    const char* what;
    float amount, volume;
    float blend;
  } security[] = {
      {"both NaN: the amount's", qA, sB, qA},
      {"both NaN, the other way round", sB, nC, FromBits(Quieted(sB))},
      {"the volume's alone", 10, sD, FromBits(Quieted(sD))},
      {"0 / 0", 0, 0, kDefault},
      {"inf / inf", kInf, -kInf, kDefault},
      {"NaN / 0", nC, 0, nC},
  };
  for (const auto& c : security) {
    SCOPED_TRACE(c.what);
    TestRecord r({MakeBar(1, 1, 1, 1, c.volume, c.amount)});
    EXPECT_EQ(0, r.Constant(0).Call("HZX"));
    EXPECT_SAME_BITS(r.Out(), {c.blend});
  }

  const struct {
    const char* what;
    float open, high, low, close;
    float blend;
  } index[] = {
      {"close before low", 1, 1, qA, sB, FromBits(Quieted(sB))},
      {"low before high", 1, nC, sD, 1, FromBits(Quieted(sD))},
      {"high before open", qA, nC, 1, 1, nC},
      {"low before open", sB, 1, qA, 1, qA},
      {"close before open", nC, 1, 1, qA, qA},
      {"all four: the close's", qA, sB, nC, sD, FromBits(Quieted(sD))},
      {"close x 3 meeting -inf", 1, 1, -kInf, kInf, kDefault},
      {"a later NaN keeps the default", qA, 1, -kInf, kInf, kDefault},
      {"inf meeting -inf at the open", -kInf, kInf, 1, 1, kDefault},
      {"a NaN before the infinities meet", -kInf, sB, kInf, 1, FromBits(Quieted(sB))},
  };
  for (const auto& c : index) {
    SCOPED_TRACE(c.what);
    TestRecord r({MakeBar(c.open, c.high, c.low, c.close)});
    EXPECT_EQ(0, r.AsIndex().Constant(0).Call("HZX"));
    EXPECT_SAME_BITS(r.Out(), {c.blend});
  }
}

}  // namespace
}  // namespace velt::test

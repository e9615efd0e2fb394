#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lookahead/fast_path_support.h"
#include "lookahead/match_distance.h"

namespace velt::test {
namespace {

// Values a few steps of a float either side of 1 +- 0.003, where the exact
// test decides, mixed with 1 itself.
std::vector<float> ToleranceEdges(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<float> v(size);
  for (float& x : v) {
    const uint32_t g = gen();
    float base = (g % 3 == 0) ? 1.0f : (g % 3 == 1) ? 1.003f : 0.997f;
    for (uint32_t s = (g >> 4) % 5; s > 0; --s) {
      base = std::nextafter(base, (g >> 8) & 1 ? 2.0f : 0.0f);
    }
    x = base;
  }
  return v;
}

// Bars whose close, open, volume and ExtBar word +0 are four series.
DirectRecord MatchBars(const std::vector<std::vector<float>>& fields) {
  const size_t size = fields[0].size();
  DirectRecord rec{std::vector<Bar>(size)};
  for (size_t i = 0; i < size; ++i) {
    rec.bars[i].close = fields[0][i];
    rec.bars[i].open = fields[1][i];
    rec.bars[i].volume = fields[2][i];
    rec.ext[i].word[0] = fields[3][i];
  }
  return rec;
}

void ExpectSameAsTheScan(DirectRecord& rec, const std::string& what) {
  // A: close or ExtBar +0; B: close, open, volume, ExtBar +0, or no field.
  for (float codeA : {0.0f, 5.0f}) {
    for (float codeB : {0.0f, 1.0f, 11.0f, 5.0f, 13.0f}) {
      rec.p1 = codeA;
      rec.p2 = codeB;
      const int32_t literalResult = rec.Call(MatchDistanceLiteral);
      const auto literal = rec.OutBits();
      EXPECT_EQ(literalResult, rec.Call(MatchDistanceSorted));
      EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
          << what << ", " << rec.bars.size() << " bars, codes " << codeA << " " << codeB;
    }
  }
}

TEST(MatchDistanceSorted, SameDistancesAsTheBackwardScan) {
  uint32_t seed = 7;
  // Sizes around the switch to the sorted bars, and past one batch.
  for (size_t size : {0u, 1u, 2u, 31u, 32u, 33u, 200u, 1100u}) {
    for (SeriesKind kind : kAllKinds) {
      DirectRecord rec = MatchBars({MakeSeries(kind, size, seed), MakeSeries(kind, size, seed + 1),
                                    MakeSeries(kind, size, seed + 2),
                                    MakeSeries(kind, size, seed + 3)});
      seed += 4;
      ExpectSameAsTheScan(rec, KindName(kind));
    }
    DirectRecord edges = MatchBars({ToleranceEdges(size, seed), ToleranceEdges(size, seed + 1),
                                    ToleranceEdges(size, seed + 2),
                                    ToleranceEdges(size, seed + 3)});
    ExpectSameAsTheScan(edges, "tolerance edges");
  }
}

// Matches far back only, past the bars tried one by one, and past a batch:
// a rising series that returns to its early values now and then.
TEST(MatchDistanceSorted, FarMatchesAcrossBatches) {
  const size_t size = 2100;
  std::vector<float> v(size);
  for (size_t i = 0; i < size; ++i) {
    v[i] = (i % 97 == 96) ? static_cast<float>(i % 13) : 20.0f + static_cast<float>(i) * 0.01f;
  }
  DirectRecord rec = MatchBars({v, v, v, v});
  ExpectSameAsTheScan(rec, "far matches");
}

// Long runs of equal earlier values whose nearest member lies past the bars
// tried one by one: the first half at one value, then a rise that comes back
// to it now and then; zeros of both signs make one run; runs split by a
// batch of distances.
TEST(MatchDistanceSorted, NearestOfLongRunsOfEqualValues) {
  struct Case {
    const char* what;
    size_t size;
    float (*value)(size_t i, size_t size);
  };
  const Case cases[] = {
      {"plateau then returns", 2100,
       [](size_t i, size_t size) {
         return (i < size / 2 || i % 16 == 0) ? 7.5f : 10.0f + static_cast<float>(i) * 0.01f;
       }},
      {"signed zeros", 1500,
       [](size_t i, size_t) {
         return (i % 11 == 0) ? 100.0f + static_cast<float>(i) : (i % 3 ? 0.0f : -0.0f);
       }},
      {"two levels in turn", 3000,
       [](size_t i, size_t) {
         return (i / 700) % 2 ? 1.0f + static_cast<float>(i % 10) * 0.01f
                              : (i % 20 == 0 ? 1.001f : 5.0f);
       }},
  };
  for (const Case& c : cases) {
    std::vector<float> v(c.size);
    for (size_t i = 0; i < c.size; ++i) v[i] = c.value(i, c.size);
    DirectRecord rec = MatchBars({v, v, v, v});
    ExpectSameAsTheScan(rec, c.what);
  }
}

// Bars on both sides of each change of method: keys radix-sorted on the
// stack at once, in parts then merged, heap-sorted, and too many for the stack (the walk then
// reads the bars through their numbers). Values that repeat every 50
// bars, a few that come back from far away, a few that never come back, and
// NaNs (few far scans, so the backward scan stays quick).
TEST(MatchDistanceSorted, EveryWayOfSortingTheEarlierBars) {
  for (size_t size : {13000u, 14000u, 21000u, 32000u, 33000u, 40961u, 41000u}) {
    std::vector<float> v(size);
    for (size_t i = 0; i < size; ++i) {
      v[i] = static_cast<float>(i % 50) * 0.25f;
      if (i % 4099 == 7) v[i] = 1000.0f + static_cast<float>(i % 3);  // far back
      if (i % 9001 == 5) v[i] = -5.0f - static_cast<float>(i);        // never again
      if (i % 613 == 1) v[i] = std::nanf("");
    }
    DirectRecord rec = MatchBars({v, v, v, v});
    rec.p1 = 0.0f;
    rec.p2 = 0.0f;
    const int32_t literalResult = rec.Call(MatchDistanceLiteral);
    const auto literal = rec.OutBits();
    EXPECT_EQ(literalResult, rec.Call(MatchDistanceSorted));
    EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal)) << size << " bars";
  }
}

}  // namespace
}  // namespace velt::test

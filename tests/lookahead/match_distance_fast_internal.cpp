// The match distance from sorted earlier bars against the backward scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// Bars whose close, open, volume and ExtBar word +0 are the four series.
TestRecord MatchBars(const std::vector<std::vector<float>>& fields) {
  const size_t size = fields[0].size();
  std::vector<Bar> bars(size);
  std::vector<ExtBar> ext(size);
  for (size_t i = 0; i < size; ++i) {
    bars[i].close = fields[0][i];
    bars[i].open = fields[1][i];
    bars[i].volume = fields[2][i];
    ext[i].word[0] = fields[3][i];
  }
  TestRecord r(bars);
  r.WithExtBars(ext);
  return r;
}

// A: the close or ExtBar +0; B: the close, open, volume, ExtBar +0, or no
// field.
void ExpectSameAsTheScan(TestRecord& r, const std::string& what) {
  for (float codeA : {0.0f, 5.0f}) {
    for (float codeB : {0.0f, 1.0f, 11.0f, 5.0f, 13.0f}) {
      r.Constant(codeA).Param2(codeB);
      EXPECT_SAME_AS_LITERAL(FastPathOf("HMPA"), r)
          << what << ", " << r.Bars().size() << " bars, codes " << codeA << " " << codeB;
    }
  }
}

// Values a few steps of a float either side of 1 +- 0.003, where the exact
// test decides, mixed with 1 itself.
std::vector<float> ToleranceEdges(size_t size, uint64_t seed) {
  SeedSequence g(seed);
  std::vector<float> v(size);
  for (float& x : v) {
    const uint32_t r = g.Below(3);
    float base = r == 0 ? 1.0f : r == 1 ? 1.003f : 0.997f;
    const bool up = g.Below(2) != 0;
    for (uint32_t s = g.Below(5); s > 0; --s) base = std::nextafter(base, up ? 2.0f : 0.0f);
    x = base;
  }
  return v;
}

TEST(MatchDistanceFast, SameDistancesAsTheBackwardScan) {
  uint64_t seed = 7;
  // Sizes around the switch to the sorted bars, and past one batch.
  for (int32_t size : {0, 1, 2, 31, 32, 33, 200, 1100}) {
    for (int s = 0; s < kShapes; ++s) {
      const ShapedBars b = MakeShapedBars(static_cast<Shape>(s), size, ++seed);
      TestRecord r(b.bars);
      r.WithExtBars(b.ext);
      ExpectSameAsTheScan(r, ShapeName(static_cast<Shape>(s)));
    }
    const auto n = static_cast<size_t>(size);
    TestRecord edges = MatchBars({ToleranceEdges(n, seed), ToleranceEdges(n, seed + 1),
                                  ToleranceEdges(n, seed + 2), ToleranceEdges(n, seed + 3)});
    ExpectSameAsTheScan(edges, "tolerance edges");
  }
}

// Matches far back only, past the bars tried one by one, and past a batch:
// a rising series that returns to its early values now and then.
TEST(MatchDistanceFast, FarMatchesAcrossBatches) {
  const size_t size = 2100;
  std::vector<float> v(size);
  for (size_t i = 0; i < size; ++i) {
    v[i] = (i % 97 == 96) ? static_cast<float>(i % 13) : 20.0f + static_cast<float>(i) * 0.01f;
  }
  TestRecord r = MatchBars({v, v, v, v});
  ExpectSameAsTheScan(r, "far matches");
}

// Long runs of equal earlier values whose nearest member lies past the bars
// tried one by one: the first half at one value, then a rise that comes back
// to it now and then; zeros of both signs make one run; runs split by a
// batch of distances.
TEST(MatchDistanceFast, NearestOfLongRunsOfEqualValues) {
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
    TestRecord r = MatchBars({v, v, v, v});
    ExpectSameAsTheScan(r, c.what);
  }
}

// Values that repeat every 50 bars, a few that come back from far away, a
// few that never come back, and NaNs, around each change in the way the
// earlier bars are sorted (the regime edges of the table hold the sizes).
TEST(MatchDistanceFast, EveryWayOfSortingTheEarlierBars) {
  const FastPath& path = FastPathOf("HMPA");
  for (size_t k = 0; k < path.edgeCount; ++k) {
    const int32_t size = path.edges[k].bars;
    std::vector<float> v(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
      v[i] = static_cast<float>(i % 50) * 0.25f;
      if (i % 4099 == 7) v[i] = 1000.0f + static_cast<float>(i % 3);  // far back
      if (i % 9001 == 5) v[i] = -5.0f - static_cast<float>(i);        // never again
      if (i % 613 == 1) v[i] = std::nanf("");
    }
    TestRecord r = MatchBars({v, v, v, v});
    r.Constant(0.0f).Param2(0.0f);
    EXPECT_SAME_AS_LITERAL(path, r) << size << " bars";
  }
}

}  // namespace
}  // namespace velt::test

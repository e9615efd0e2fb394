#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lookahead/fast_path_support.h"
#include "lookahead/zone_counts.h"

namespace velt::test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

// Closes, opens, volumes and ExtBar word +0 from four series of a kind.
DirectRecord KindBars(SeriesKind closeKind, SeriesKind otherKind, size_t size, uint32_t seed) {
  DirectRecord rec{std::vector<Bar>(size)};
  const auto close = MakeSeries(closeKind, size, seed);
  const auto open = MakeSeries(otherKind, size, seed + 1);
  const auto volume = MakeSeries(otherKind, size, seed + 2);
  const auto ext = MakeSeries(otherKind, size, seed + 3);
  for (size_t i = 0; i < size; ++i) {
    rec.bars[i].close = close[i];
    rec.bars[i].open = open[i];
    rec.bars[i].volume = volume[i];
    rec.ext[i].word[0] = ext[i];
  }
  return rec;
}

TEST(ZoneCountRanked, SameCountsAsTheTestsOneByOne) {
  const float depths[] = {1.0f,  0.0f,   -0.0f, -1.0f, 0.002f, 0.003f,
                          1e-40f, 1e30f, kInf,  -kInf, std::numeric_limits<float>::quiet_NaN()};
  uint32_t seed = 11;
  for (SeriesKind kind : kAllKinds) {
    for (size_t size : {0u, 129u, 130u, 131u, 700u, 2100u}) {
      DirectRecord rec = KindBars(kind, kind, size, seed += 4);
      // Around the switch to the sorted window and around its capacity.
      for (float n : {1.0f, 127.0f, 128.0f, 129.0f, 500.0f, 2048.0f, 2049.0f}) {
        if (n > static_cast<float>(size) + 1.0f) continue;
        for (float depth : depths) {
          rec.p1 = n;
          rec.p2 = depth;
          const int32_t literalResult = rec.Call(ZoneCountLiteral);
          const auto literal = rec.OutBits();
          EXPECT_EQ(literalResult, rec.Call(ZoneCountRanked));
          EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
              << KindName(kind) << ", " << size << " bars, N " << n << ", T " << depth;
        }
      }
    }
  }
}

// A close and a depth whose zone ends just at a float: ref - p is exactly
// the depth for some prices and a rounding step off for their neighbours.
TEST(ZoneCountRanked, ZoneEndsDecidedByTheExactTest) {
  const size_t size = 300;
  DirectRecord rec{std::vector<Bar>(size)};
  for (size_t i = 0; i < size; ++i) {
    const float step = static_cast<float>(i % 9) * 1e-7f;
    rec.bars[i].close = (i % 2) ? 10.0f : 10.0f - 0.25f + step;
    rec.bars[i].open = (i % 3) ? 10.0f - 0.25f - step : 1e-30f;
  }
  for (float depth : {0.25f, 0.2500001f, 0.2499999f}) {
    rec.p1 = 150.0f;
    rec.p2 = depth;
    rec.Call(ZoneCountLiteral);
    const auto literal = rec.OutBits();
    rec.Call(ZoneCountRanked);
    EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal)) << "T " << depth;
  }
}

struct LaneWidth {
  const char* name;
  int32_t (*function)(const CalcRecord&);
};

TEST(ForwardVolumeSumLanes, SameSumsAsOneBarAtATime) {
  std::vector<LaneWidth> widths = {{"SSE2", ForwardVolumeSumSse2}};
  if (HasAvx2VolumeLanes()) widths.push_back({"AVX2", ForwardVolumeSumAvx2});
  uint32_t seed = 5;
  for (SeriesKind closeKind : kAllKinds) {
    for (SeriesKind otherKind : {SeriesKind::Magnitudes, SeriesKind::WithNaN, SeriesKind::FewValues}) {
      // Around one and two groups of both widths, and a tail.
      for (size_t size : {0u, 1u, 15u, 16u, 17u, 33u, 64u, 101u}) {
        DirectRecord rec = KindBars(closeKind, otherKind, size, seed += 4);
        for (float code : {0.0f, 5.0f}) {
          for (float mode : {1.0f, 2.0f, -4.0f, 5.0f}) {
            rec.p1 = code;
            rec.p2 = mode;
            const int32_t literalResult = rec.Call(ForwardVolumeSumLiteral);
            const auto literal = rec.OutBits();
            for (const LaneWidth& w : widths) {
              EXPECT_EQ(literalResult, rec.Call(w.function));
              EXPECT_TRUE(SameOutputBits(rec.OutBits(), literal))
                  << w.name << ", closes " << KindName(closeKind) << ", volumes "
                  << KindName(otherKind) << ", " << size << " bars, code " << code << ", mode "
                  << mode;
            }
          }
        }
      }
    }
  }
}

TEST(ForwardVolumeSumLanes, RefusesAsTheLoopDoes) {
  DirectRecord rec = KindBars(SeriesKind::Prices, SeriesKind::Prices, 40, 1);
  rec.p1 = -1.0f;
  EXPECT_EQ(-1, rec.Call(ForwardVolumeSumLanes));
  rec.p1 = 0.0f;
  rec.hasP2 = false;
  EXPECT_EQ(-1, rec.Call(ForwardVolumeSumLanes));
  for (uint32_t bits : rec.OutBits()) EXPECT_EQ(DirectRecord::kMarker, bits);
}

}  // namespace
}  // namespace velt::test

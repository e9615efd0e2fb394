#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "lookahead/fast_path_support.h"
#include "series/random.h"

namespace velt::test {
namespace {

// Both ways of drawing from the same state give the same elements, the same
// result, and leave the state at the same place, for every count of draws
// per element against every series length, malformed calls included.
TEST(RandomSeriesComposed, SameElementsAndStateAsDrawingOneByOne) {
  const uint32_t starts[] = {1u, 0u, 0xffffffffu, 0x80000000u, 12345u};
  for (uint32_t start : starts) {
    for (size_t size : {0u, 1u, 2u, 5u, 64u, 257u}) {
      for (float n : {1.0f, 2.0f, 3.0f, 7.9f, 63.0f, 64.0f, 65.0f, 256.0f, 257.0f, 258.0f, 1e6f,
                      0.0f, -4.0f}) {
        DirectRecord rec{std::vector<Bar>(size)};
        rec.p1 = n;
        rec.hasP2 = false;
        uint32_t one = start, composed = start;
        auto call = [&](int32_t (*f)(const CalcRecord&, uint32_t&), uint32_t& state) {
          CalcRecord r{};
          r.barCount = static_cast<int32_t>(size);
          r.bars = rec.bars.data();
          r.extBars = rec.ext.data();
          r.param1Start = -1;
          r.param1 = &rec.p1;
          rec.storage.assign(size + 2 * DirectRecord::kGuard, FromBits(DirectRecord::kMarker));
          r.result = rec.storage.data() + DirectRecord::kGuard;
          const int32_t result = f(r, state);
          return std::make_pair(result, rec.storage);
        };
        const auto literal = call(RandomSeriesLiteral, one);
        const auto fast = call(RandomSeriesComposed, composed);
        EXPECT_EQ(literal.first, fast.first) << "N " << n << ", " << size << " bars";
        EXPECT_EQ(0, std::memcmp(literal.second.data(), fast.second.data(),
                                 literal.second.size() * sizeof(float)))
            << "N " << n << ", " << size << " bars";
        EXPECT_EQ(one, composed) << "N " << n << ", " << size << " bars";
      }
    }
  }
}

TEST(RandomSeriesComposed, AMalformedCallStillDrawsOnce) {
  DirectRecord rec{std::vector<Bar>(4)};
  CalcRecord r{};
  r.barCount = 4;
  r.bars = rec.bars.data();
  r.param1Start = 0;  // a series: not the constant the shape needs
  r.param1 = &rec.p1;
  rec.storage.assign(4, 0.0f);
  r.result = rec.storage.data();
  uint32_t one = 1, composed = 1;
  EXPECT_EQ(-1, RandomSeriesLiteral(r, one));
  EXPECT_EQ(-1, RandomSeriesComposed(r, composed));
  EXPECT_EQ(1u * 214013u + 2531011u, one);
  EXPECT_EQ(one, composed);
}

}  // namespace
}  // namespace velt::test

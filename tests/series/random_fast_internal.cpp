// The random series with each element's draws composed, against the draws
// one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fast_paths.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// Both ways of drawing from the same state give the same elements, the same
// result, and leave the state at the same place, for every count of draws
// per element against every series length, malformed calls included.
TEST(RandomSeriesFast, SameElementsAndStateAsDrawingOneByOne) {
  const FastPath& path = FastPathOf("HRAND");
  const uint32_t starts[] = {1u, 0u, 0xffffffffu, 0x80000000u, 12345u};
  for (uint32_t start : starts) {
    for (size_t size : {0u, 1u, 2u, 5u, 64u, 257u}) {
      for (float n : {1.0f, 2.0f, 3.0f, 7.9f, 63.0f, 64.0f, 65.0f, 256.0f, 257.0f, 258.0f, 1e6f,
                      0.0f, -4.0f}) {
        TestRecord r{std::vector<Bar>(size)};
        r.Constant(n);
        uint32_t one = start, composed = start;
        const int32_t literal = r.Call("drawn one by one", path.literalWithState, one);
        const std::vector<float> expected = r.Out();
        EXPECT_EQ(literal, r.Call("composed", path.fastWithState, composed))
            << "N " << n << ", " << size << " bars";
        EXPECT_TRUE(SameBits(r.Out(), expected)) << "N " << n << ", " << size << " bars";
        EXPECT_EQ(one, composed) << "N " << n << ", " << size << " bars";
      }
    }
  }
}

TEST(RandomSeriesFast, AMalformedCallStillDrawsOnce) {
  const FastPath& path = FastPathOf("HRAND");
  TestRecord r{std::vector<Bar>(4)};
  r.Series(0, {1, 1, 1, 1});  // a series: not the constant the shape needs
  uint32_t one = 1, composed = 1;
  EXPECT_EQ(-1, r.Call("drawn one by one", path.literalWithState, one));
  EXPECT_EQ(-1, r.Call("composed", path.fastWithState, composed));
  EXPECT_EQ(1u * 214013u + 2531011u, one);
  EXPECT_EQ(one, composed);
}

}  // namespace
}  // namespace velt::test

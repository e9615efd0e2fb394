// Every fast path of the export table (exports/fast_paths.h) against its literal
// reference on both sides of every regime edge it lists, on bars of every
// shape, every way the library can run it (support/fast_paths.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fast_calls.h"
#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// What a call takes where an edge leaves a parameter open: the entry's
// plainest call (support/fast_calls.h), on a few windows' worth of bars.
struct Defaults {
  float p1, p2;
  int32_t bars;
};
Defaults DefaultsOf(const FastPath& path) {
  const FastCallParams* p = FirstFastCall(path.entry);
  if (p == nullptr) {
    ADD_FAILURE() << path.entry << " has no typical call";
    return {1, 1, 200};
  }
  return {p->p1, p->p2, 200};
}

// Shapes whose literal references stay cheap on long series (the match
// distance's scan ends at the nearest match), and all shapes below that.
std::vector<Shape> ShapesFor(int32_t bars) {
  if (bars > 5000)
    return {Shape::Walk, Shape::Ties, Shape::Plateaus, Shape::Subnormals, Shape::Tick};
  std::vector<Shape> all;
  for (int s = 0; s < kShapes; ++s) all.push_back(static_cast<Shape>(s));
  return all;
}

class FastPathEdges : public ::testing::TestWithParam<FastPath> {};

TEST_P(FastPathEdges, SameAsTheLiteralReferenceOnBothSidesOfEveryEdge) {
  uint64_t seed = 1;
  {
    const FastPath& path = GetParam();
    const Defaults d = DefaultsOf(path);
    const ParamShape shape = path.shape;
    const bool lastIsP1 = path.window.parameter == WindowParameter::LastOfSeries;
    for (size_t k = 0; k < path.edgeCount; ++k) {
      const RegimeEdge& edge = path.edges[k];
      for (int delta = -1; delta <= 1; ++delta) {
        const EdgeParameters at = AtEdge(path, edge, delta, delta);
        const int32_t bars = edge.bars == RegimeEdge::kAny ? d.bars : edge.bars + delta;
        const float p1 = at.p1Set ? at.p1 : d.p1, p2 = at.p2Set ? at.p2 : d.p2;
        for (Shape s : ShapesFor(bars)) {
          // Every shape plain, and with NaNs in some bars' prices.
          for (int32_t every : {0, 97}) {
            const Specials specials{Specials::NaNs, every, 5, 0x0b};
            const ShapedBars b = MakeShapedBars(s, bars, ++seed, specials);
            TestRecord r(b.bars);
            r.WithExtBars(b.ext).ForShape(shape, b.closes, p1, p2, 0, lastIsP1);
            EXPECT_SAME_AS_LITERAL(path, r) << path.entry << " edge " << k << " "
                                            << (delta < 0   ? "-1"
                                                : delta > 0 ? "+1"
                                                            : "0")
                                            << ": " << bars << " bars, p1 " << p1 << ", p2 " << p2
                                            << ", " << ShapeName(s) << (every ? " with NaNs" : "");
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FastPathEdges, ::testing::ValuesIn(FastPaths()),
                         [](const ::testing::TestParamInfo<FastPath>& info) {
                           return std::string(info.param.entry);
                         });

}  // namespace
}  // namespace velt::test

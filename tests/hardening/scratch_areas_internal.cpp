// The scratch areas are given back: a call that kept one would give the same
// bits, but every later call would take the slower way of a busy scratch for
// as long as the library stays loaded, which no bit comparison shows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "frame/scratch.h"
#include "support/fast_calls.h"
#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

// The fast way of `path` on `r` (a pair with state on a state of its own).
int32_t CallFast(const FastPath& path, TestRecord& r, const std::string& what) {
  uint32_t state = 1;
  return path.fast != nullptr ? r.Call(what, path.fast) : r.Call(what, path.fastWithState, state);
}

// Every typical call of every fast path on a long walk (those whose literal
// reference is quadratic in the bars on a shorter one), the ways that take
// an area among them.
struct Case {
  const FastPath* path;
  FastCallParams call;
  std::string what;
};
std::vector<Case> TypicalCalls() {
  std::vector<Case> cases;
  for (const FastCallParams& c : FastCalls()) {
    cases.push_back(
        {&FastPathOf(c.entry), c,
         std::string(c.entry) + "(" + std::to_string(c.p1) + ", " + std::to_string(c.p2) + ")"});
  }
  return cases;
}

TestRecord RecordFor(const Case& c, const ShapedBars& b) {
  TestRecord r(b.bars);
  r.WithExtBars(b.ext).ForShape(c.path->shape, b.closes, c.call.p1, c.call.p2, 0, c.call.lastIsP1);
  return r;
}

TEST(ScratchAreas, EveryAreaIsFreeAfterEveryCallReturns) {
  const ShapedBars walk = MakeShapedBars(Shape::Walk, 25000, 7);
  const ShapedBars shorter = MakeShapedBars(Shape::Walk, 2000, 8);
  for (const Case& c : TypicalCalls()) {
    const ShapedBars& b = c.path->cost == LiteralCost::Bars ? shorter : walk;
    TestRecord r = RecordFor(c, b);
    CallFast(*c.path, r, c.what);
    EXPECT_EQ(kScratchAreas, FreeScratchAreas()) << c.what;
    // With all but one taken, the call takes the last one and gives it back.
    {
      Scratch held[kScratchAreas - 1];
      CallFast(*c.path, r, c.what + ", one area free");
      EXPECT_EQ(1, FreeScratchAreas()) << c.what << ", one area free";
    }
    EXPECT_EQ(kScratchAreas, FreeScratchAreas()) << c.what;
  }
}

TEST(ScratchAreas, EveryAreaIsFreeAfterRefusedCalls) {
  const ShapedBars walk = MakeShapedBars(Shape::Walk, 25000, 9);
  for (const FastPath& path : kFastPaths) {
    // No parameters at all; a window below the shortest; a negative first
    // parameter (a field code, a window).
    TestRecord none(walk.bars);
    none.NoParam1().NoParam2().NoParam3();
    CallFast(path, none, std::string(path.entry) + " without parameters");
    EXPECT_EQ(kScratchAreas, FreeScratchAreas()) << path.entry << " without parameters";
    const CallParameters below = WithWindow(path, path.window.shortest - 1);
    for (const auto& [p1, p2, what] : {std::tuple{below.p1, below.p2, "below the shortest window"},
                                       std::tuple{-1.0f, path.p2, "a negative first parameter"}}) {
      TestRecord r(walk.bars);
      r.WithExtBars(walk.ext).ForShape(path.shape, walk.closes, p1, p2, 0, below.lastIsP1);
      CallFast(path, r, std::string(path.entry) + ", " + what);
      EXPECT_EQ(kScratchAreas, FreeScratchAreas()) << path.entry << ", " << what;
    }
  }
}

// Eight threads, twice as many as there are areas, each making every typical
// call in turn from a call of its own: some calls find every area taken.
TEST(ScratchAreas, EveryAreaIsFreeAfterCallsOnSeveralThreadsAtOnce) {
  const ShapedBars walk = MakeShapedBars(Shape::Walk, 5000, 10);
  const std::vector<Case> cases = TypicalCalls();
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 2 * kScratchAreas; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[(k + t * 3) % cases.size()];
        TestRecord r = RecordFor(c, walk);
        CallFast(*c.path, r, c.what);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(kScratchAreas, FreeScratchAreas());
}

}  // namespace
}  // namespace velt::test

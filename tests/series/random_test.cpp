#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "support/test_record.h"
#include "support/velt_library.h"

namespace velt::test {
namespace {

const float U = kUntouched;

// The generator's values from a fresh state of 1.
std::vector<int32_t> Draws(size_t count) {
  std::vector<int32_t> values;
  uint32_t state = 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 214013u + 2531011u;
    values.push_back(static_cast<int32_t>((state >> 16) & 32767u));
  }
  return values;
}

float Scaled(int32_t draw) {
  return static_cast<float>(static_cast<double>(draw) * static_cast<double>(1.0f / 32767.0f));
}

// The generator state is per thread and starts at 1: a new thread is a
// generator that has never drawn.
template <typename Body>
void OnFreshThread(Body body) {
  ASSERT_NE(nullptr, FindExport("HRAND"));  // resolves the library before the thread runs
  std::thread t(body);
  t.join();
}

TEST(RandomSeries, FirstValuesOfAFreshThread) {
  OnFreshThread([] {
    TestRecord r(BarsWithCloses(std::vector<float>(64, 1.0f)));
    EXPECT_EQ(0, r.Constant(1.0f).Call("HRAND"));
    // The first draw (41) is discarded; then 18467, 6334, 26500, ...
    EXPECT_EQ(0x3f104721u, Bits(r.Out()[0]));  // 18467: about 0.5635853
    EXPECT_EQ(0x3e45f18cu, Bits(r.Out()[1]));  // 6334: about 0.1933042
    EXPECT_EQ(0x3f4f099eu, Bits(r.Out()[2]));  // 26500: about 0.8087405
    // Draw 63 is 1842: the product with the float nearest 1/32767 is one
    // bit below the quotient 1842 / 32767.
    EXPECT_EQ(0x3d6641ccu, Bits(r.Out()[62]));
    const std::vector<int32_t> d = Draws(65);
    std::vector<float> expected;
    for (size_t i = 1; i <= 64; ++i) expected.push_back(Scaled(d[i]));
    EXPECT_SAME_BITS(r.Out(), expected);

    // The next call on the thread continues the sequence: draw 65 is
    // discarded, draws 66 to 68 are written.
    TestRecord next(BarsWithCloses({1, 1, 1}));
    EXPECT_EQ(0, next.Constant(1.0f).Call("HRAND"));
    const std::vector<int32_t> more = Draws(69);
    EXPECT_SAME_BITS(next.Out(), {Scaled(more[66]), Scaled(more[67]), Scaled(more[68])});
  });
}

TEST(RandomSeries, EachElementTakesTheLastOfNDraws) {
  OnFreshThread([] {
    TestRecord r(BarsWithCloses(std::vector<float>(8, 1.0f)));
    EXPECT_EQ(1, r.Constant(2.0f).Call("HRAND"));
    // 1 + 2 x 7 draws: elements 1 .. 7 hold draws 2, 4, ... 14.
    const std::vector<int32_t> d = Draws(17);
    EXPECT_SAME_BITS(r.Out(), {U, Scaled(d[2]), Scaled(d[4]), Scaled(d[6]), Scaled(d[8]),
                               Scaled(d[10]), Scaled(d[12]), Scaled(d[14])});
    TestRecord one(BarsWithCloses({1}));
    EXPECT_EQ(0, one.Constant(1.0f).Call("HRAND"));
    EXPECT_SAME_BITS(one.Out(), {Scaled(d[16])});
  });
}

TEST(RandomSeries, EveryCallDrawsOnceBeforeItsChecks) {
  OnFreshThread([] {
    TestRecord r(BarsWithCloses(std::vector<float>(8, 1.0f)));
    // Each of these draws once and writes nothing.
    EXPECT_EQ(-1, TestRecord(r).Constant(1.0f).Param2(1.0f).Call("HRAND"));
    EXPECT_EQ(-1, TestRecord(r).Constant(1.0f, 0).Call("HRAND"));
    EXPECT_EQ(-1, TestRecord(r).Call("HRAND"));
    EXPECT_EQ(-1, TestRecord(r).Constant(0.5f).Call("HRAND"));
    EXPECT_EQ(8, r.Constant(9.0f).Call("HRAND"));  // N beyond the bars
    EXPECT_SAME_BITS(r.Out(), {U, U, U, U, U, U, U, U});
    EXPECT_EQ(0, TestRecord(r).WithBarCount(0).Constant(1.0f).Call("HRAND"));
    EXPECT_EQ(0, TestRecord(r).WithBarCount(-3).Constant(1.0f).Call("HRAND"));
    // Seven draws so far; the eighth is discarded.
    TestRecord one(BarsWithCloses({1}));
    EXPECT_EQ(0, one.Constant(1.0f).Call("HRAND"));
    EXPECT_SAME_BITS(one.Out(), {Scaled(Draws(9)[8])});
  });
}

TEST(RandomSeries, TheHighestDrawGivesOne) {
  OnFreshThread([] {
    // Draw 38723 is the first 32767.
    TestRecord r(BarsWithCloses(std::vector<float>(38723, 1.0f)));
    EXPECT_EQ(0, r.Constant(1.0f).Call("HRAND"));
    EXPECT_EQ(Bits(1.0f), Bits(r.Out()[38722]));
    for (float v : r.Out()) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
  });
}

TEST(RandomSeries, ThreadsDrawIndependentSequences) {
  ASSERT_NE(nullptr, FindExport("HRAND"));
  const std::vector<int32_t> d = Draws(8);
  const std::vector<float> first = {Scaled(d[1]), Scaled(d[2]), Scaled(d[3])};
  const std::vector<float> second = {Scaled(d[5]), Scaled(d[6]), Scaled(d[7])};

  // Thread a calls, then thread b calls, then a calls again: b starts at
  // state 1 whatever a drew, and a continues its own sequence after b.
  std::promise<void> a_drew, b_done;
  std::vector<float> a1, a2, b1;
  std::thread a([&] {
    TestRecord r(BarsWithCloses({1, 1, 1}));
    r.Constant(1.0f).Call("HRAND");
    a1 = r.Out();
    a_drew.set_value();
    b_done.get_future().wait();
    r.Call("HRAND");
    a2 = r.Out();
  });
  std::thread b([&] {
    a_drew.get_future().wait();
    TestRecord r(BarsWithCloses({1, 1, 1}));
    r.Constant(1.0f).Call("HRAND");
    b1 = r.Out();
    b_done.set_value();
  });
  a.join();
  b.join();
  EXPECT_SAME_BITS(a1, first);
  EXPECT_SAME_BITS(b1, first);
  EXPECT_SAME_BITS(a2, second);
}

constexpr int kThreads = 4;
constexpr int kCalls = 200;
constexpr size_t kBars = 16;

TEST(RandomSeries, ConcurrentThreadsEachSeeTheirOwnSequence) {
  ASSERT_NE(nullptr, FindExport("HRAND"));
  // Each call draws once to discard and once per bar.
  const std::vector<int32_t> d = Draws(kCalls * (kBars + 1));
  std::vector<std::vector<float>> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&outputs, t] {
      TestRecord r(BarsWithCloses(std::vector<float>(kBars, 1.0f)));
      r.Constant(1.0f);
      for (int c = 0; c < kCalls; ++c) {
        r.Call("HRAND");
        outputs[t].insert(outputs[t].end(), r.Out().begin(), r.Out().end());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<float> expected;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i % (kBars + 1) != 0) expected.push_back(Scaled(d[i]));
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_SAME_BITS(outputs[t], expected) << "thread " << t;
}

}  // namespace
}  // namespace velt::test
